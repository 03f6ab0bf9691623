#!/usr/bin/env bash
# Installs what the browser tests need: Debian's Chromium and a font (never a downloaded browser),
# Node.js when it is missing, and the locked npm packages. Quiet and quick when nothing is missing.
set -euo pipefail
cd "$(dirname "$0")"

DEBIAN_PACKAGES=(chromium fonts-dejavu-core)
command -v node >/dev/null || DEBIAN_PACKAGES+=(nodejs npm)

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
  $sudo apt-get update -qq >/dev/null
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

case "$(uname -s)" in
  Linux)
    command -v dpkg-query >/dev/null || { echo "Only Debian-based Linux is scripted; install: ${DEBIAN_PACKAGES[*]}" >&2; exit 1; }
    install_debian ;;
  *) command -v node >/dev/null || { echo "Node.js is needed for the browser tests" >&2; exit 1; } ;;
esac

# The tests drive the system's Chromium: Playwright must never fetch a browser of its own.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules ]; then
  npm ci --no-audit --no-fund --loglevel=error >/dev/null
  touch node_modules  # npm ci may keep the folder's old time; mark it as newer than the lock
fi
