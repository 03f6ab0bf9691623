#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64, statically linked, into build-windows/bin
# (the bridge with the web app beside it, the simulator, the unit tests that ctest runs under
# Wine), then the installer build-windows/Corvalink-Setup-<version>.exe. Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
scripts/build.sh build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release "$@"

version=$(sed -nE 's/.*kBridgeReleaseTag = "v([^"]+)".*/\1/p' src/config/version.h)
[ -n "$version" ] || { echo "build-windows: no release tag in src/config/version.h" >&2; exit 1; }
installer="build-windows/Corvalink-Setup-$version.exe"
makensis -V2 -DVERSION="$version" -DBIN="$PWD/build-windows/bin" -DLIVE_SCRIPT="$PWD/live-script" \
  -DOUTFILE="$PWD/$installer" packaging/windows/corvalink.nsi
echo "Windows programs in build-windows/bin, installer $installer"
