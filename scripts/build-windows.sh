#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64, statically linked, into build-windows/bin:
# the simulator and the unit tests that need no Linux-only part (ctest runs them under Wine).
# Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --windows
scripts/build.sh build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release "$@"
echo "Windows programs in build-windows/bin"
