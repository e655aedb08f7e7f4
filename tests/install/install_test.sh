#!/usr/bin/env bash
# Installs the build into a temporary prefix and plays the sample game with the installed run
# time, which finds everything it needs in the installed tree: the packed game (its archive
# needs the zlib plug-in) and the game's sources (compiled through the installed qncom). Each
# play must end well, show no message and end on the picture the build's own run time shows.
# No installed file may name the build's folders (CHECK_PATHS yes).
# Usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR CHECK_PATHS
set -euo pipefail
cmake=$1
build=$(realpath "$2")
source=$(realpath "$3")
check_paths=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Guard files go to a folder of this test's own.
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR"

fail() {
  echo "install test: $*" >&2
  exit 1
}

prefix=$work/prefix
# Stripped: the debugging information names the folders the objects were compiled in.
"$cmake" --install "$build" --prefix "$prefix" --strip > /dev/null

for file in bin/quarne bin/qncom bin/qnpack share/applications/quarne.desktop \
    share/icons/hicolor/scalable/apps/quarne.svg share/doc/quarne/README.md \
    share/doc/quarne/docs/script-language.md share/doc/quarne/docs/example/main.qns; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
if [ "$check_paths" = yes ]; then
  for folder in "$build" "$source"; do
    if named=$(grep -rlF "$folder" "$prefix"); then
      fail "installed files name $folder: $named"
    fi
  done
fi
"$prefix/bin/qnpack" --version > /dev/null || fail "the installed qnpack does not start"

# Plays a copy of the game folder GAME (without what earlier plays left in it) with PROGRAM
# for some frames, skipping the opening film with a click; the last picture is written to
# NAME.png.
printf '2 click 780 20\n' > "$work/skip_opening.txt"
play() {
  local name=$1 program=$2 game=$3
  local copy=$work/$name
  cp -r "$game" "$copy"
  rm -rf "$copy/save" "$copy/qnbin"
  if ! "$program" "$copy" --headless --virtual-clock --frames 150 --play "$work/skip_opening.txt" \
      --screenshot "$work/$name.png" \
      2> "$work/$name.log"; then
    cat "$work/$name.log" >&2
    fail "$program did not play $game"
  fi
  if grep -q '\[message\]' "$work/$name.log"; then
    cat "$work/$name.log" >&2
    fail "$program showed a message playing $game"
  fi
}

for game in sample-release sample; do
  play "built-$game" "$build/bin/quarne" "$build/games/$game"
  play "installed-$game" "$prefix/bin/quarne" "$build/games/$game"
  cmp -s "$work/built-$game.png" "$work/installed-$game.png" ||
    fail "the installed run time shows another picture of $game than the built one"
done
