# Writes OUTPUT, a C++ source holding every file under SOURCE_DIR as bytes (the starter kit that
# `qncom --new` writes), so that an installed qncom needs nothing beside it.
# cmake -DSOURCE_DIR=... -DOUTPUT=... -P embed_starter.cmake
file(GLOB_RECURSE names RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
list(SORT names)
set(arrays "")
set(table "")
set(index 0)
foreach(name IN LISTS names)
  file(READ "${SOURCE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # A trailing 0 keeps an empty file's array legal.
  string(APPEND arrays "const unsigned char kFile${index}[] = {${bytes}0};\n")
  string(APPEND table "    {\"${name}\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from tools/qncom/starter by embed_starter.cmake; do not edit.\n"
  "#include \"new_project.h\"\n\n"
  "namespace qn::qncom {\nnamespace {\n\n${arrays}\n}  // namespace\n\n"
  "const StarterFile kStarterFiles[] = {\n${table}};\n"
  "const size_t kStarterFileCount = ${index};\n\n}  // namespace qn::qncom\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
