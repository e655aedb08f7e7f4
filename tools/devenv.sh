# Shared by ./run and ./test: install what is missing, configure and build.
# Quiet when everything is already in place.

QN_PACKAGES=(
  cmake ninja-build pkg-config g++
  libsdl2-dev libspng-dev libwebp-dev libsnappy-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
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

# qn_build DIR [cmake options...]
qn_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  fi
  # ninja says "no work to do" even when asked to be quiet; an up-to-date build says nothing.
  cmake --build "$dir" -- --quiet > >(grep -v '^ninja: no work to do\.$')
}
