#!/usr/bin/env bash
# Installs what building, running and testing Corvalink needs; quiet and quick when nothing is missing.
# Debian: apt-get as root (or through sudo). macOS: Homebrew.
set -euo pipefail

DEBIAN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev
  librtmidi-dev jackd2
  libqrencode-dev
  nlohmann-json3-dev rapidjson-dev
  curl procps
  python3
)
BREW_PACKAGES=(cmake ninja googletest google-benchmark nlohmann-json rapidjson openssl@3 rtmidi qrencode)

install_debian() {
  local missing=()
  for p in "${DEBIAN_PACKAGES[@]}"; do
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
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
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
    install_debian ;;
  Darwin) install_brew ;;
  *) echo "Unsupported system: $(uname -s)" >&2; exit 1 ;;
esac
