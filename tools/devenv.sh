# Shared by ./run and ./test: install what is missing, configure and build.
# Quiet when everything is already in place.

QN_PACKAGES=(
  cmake ninja-build pkg-config g++
  libsdl2-dev libspng-dev libwebp-dev libsnappy-dev zlib1g-dev libjpeg62-turbo-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  lua5.4 libpixman-1-dev
  libvorbis-dev libogg-dev libsndfile1-dev libsdl2-mixer-dev
  xvfb x11-apps xdotool libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  libsystemd-dev dbus-daemon
  libtheora-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)

qn_install_packages() {
  local missing=()
  local pkg
  for pkg in "${QN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# qn_build DIR [cmake options...] [-- targets...]: every target unless some are named. Options
# given are applied to a folder configured before too (CMake keeps them in its cache).
qn_build() {
  local dir=$1
  shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    options+=("$1")
    shift
  done
  if [ $# -gt 1 ]; then
    targets=(--target "${@:2}")
  fi
  if [ ! -f "$dir/build.ninja" ] || [ ${#options[@]} -gt 0 ]; then
    cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
  fi
  # ninja says "no work to do" even when asked to be quiet; an up-to-date build says nothing.
  cmake --build "$dir" "${targets[@]}" -- --quiet > >(grep -v '^ninja: no work to do\.$')
}
