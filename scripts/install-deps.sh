#!/usr/bin/env bash
# Installs what building, running and testing Corvalink needs; quiet and quick when nothing is missing.
# Debian: apt-get as root (or through sudo). macOS: Homebrew.
# --windows: what cross-building the Windows programs and running them under Wine needs instead
# (Debian only).
set -euo pipefail

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libzbar-dev libqrencode-dev  # the unit tests check the bridge's QR codes with them
  libssl-dev
  librtmidi-dev jackd2
  nlohmann-json3-dev rapidjson-dev
  curl procps
  python3
)
# MinGW-w64's posix-thread variant (the win32 one has no std::jthread), Wine with its wrappers
# (package wine), NSIS for the installer, and GoogleTest's sources to build for Windows.
WINDOWS_PACKAGES=(
  cmake ninja-build
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine64
  nsis
  googletest
)
BREW_PACKAGES=(cmake ninja googletest google-benchmark nlohmann-json rapidjson openssl@3 rtmidi zbar qrencode)

# install_debian [--with-recommends] PACKAGE...
install_debian() {
  local recommends=(--no-install-recommends)
  if [ "${1:-}" = --with-recommends ]; then
    recommends=()
    shift
  fi
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # jackd2 asks whether to allow realtime scheduling; the tests run JACK without it.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq "${recommends[@]}" "${missing[@]}" >/dev/null
}

install_brew() {
  command -v brew >/dev/null || { echo "Homebrew is needed on macOS: https://brew.sh" >&2; exit 1; }
  for p in "${BREW_PACKAGES[@]}"; do
    brew list --versions "$p" >/dev/null 2>&1 || brew install -q "$p"
  done
}

case "$(uname -s)" in
  Linux)
    command -v dpkg-query >/dev/null || { echo "Only Debian-based Linux is scripted; install: ${DEBIAN_PACKAGES[*]}" >&2; exit 1; }
    # Wine comes with what its packages recommend (its libraries and fonts), as it is used here.
    if [ "${1:-}" = --windows ]; then
      install_debian --with-recommends "${WINDOWS_PACKAGES[@]}"
    else
      install_debian "${DEBIAN_PACKAGES[@]}"
    fi ;;
  Darwin)
    [ "${1:-}" = --windows ] && { echo "The Windows programs are cross-built on Debian only" >&2; exit 1; }
    install_brew ;;
  *) echo "Unsupported system: $(uname -s)" >&2; exit 1 ;;
esac
