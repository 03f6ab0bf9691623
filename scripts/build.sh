#!/usr/bin/env bash
# Configures and builds one build tree: build.sh DIR [cmake options...]. Used by demo.sh and test.sh.
# BUILD_TARGETS="a b" builds only those targets (the demo builds only what it runs).
# Quiet on success (compiler warnings still shown); the whole log on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
generator=()
targets=()
[ -n "${BUILD_TARGETS:-}" ] && targets=(--target $BUILD_TARGETS)
command -v ninja >/dev/null && [ ! -f "$dir/CMakeCache.txt" ] && generator=(-G Ninja)
mkdir -p "$dir"
log="$dir/build.log"
if ! { cmake -S . -B "$dir" "${generator[@]}" "$@" && \
       cmake --build "$dir" "${targets[@]}" --parallel "$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "Build failed in $dir" >&2
  exit 1
fi
grep -A3 'warning:' "$log" >&2 || true
