# Removes the scripts of GAME_DIR that are not in SCRIPTS (paths relative to GAME_DIR): a script
# dropped from the sources must not stay in the game folder, where the compiler would still
# find it. cmake -DGAME_DIR=... -DSCRIPTS=a.qns,kit/b.qns -P remove_stale_scripts.cmake
string(REPLACE "," ";" SCRIPTS "${SCRIPTS}")
file(GLOB_RECURSE present RELATIVE "${GAME_DIR}" "${GAME_DIR}/*.qns" "${GAME_DIR}/*.qnh")
foreach(script IN LISTS present)
  list(FIND SCRIPTS "${script}" found)
  if(found EQUAL -1)
    file(REMOVE "${GAME_DIR}/${script}")
  endif()
endforeach()
