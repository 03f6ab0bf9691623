#!/usr/bin/env bash
# Long fuzz runs, by hand and never part of the test run: each libFuzzer target in turn, one at
# a time, for 10 million executions (or -runs=N), printing executions, time and any finding.
# Usage: bench/fuzz_long.sh [-runs=N] [-no-build] [TARGET...]   TARGET as fuzz_wav or wav;
# default: all. -no-build runs the targets as last built.
# Findings (crash, leak, timeout, out-of-memory inputs) and each target's log are kept under
# build-fuzz/fuzz-long/<UTC time>/<target>/; new corpus entries go to build-fuzz/corpus/<target>,
# the corpus the brief runs of scripts/test.sh start from. Exits 1 when any target found something.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=10000000
build=1
timeout_s=25  # one input running longer than this is a finding (libFuzzer's own default is 20 min)
names=()
for arg in "$@"; do
  case $arg in
    -runs=*) runs=${arg#-runs=} ;;
    -no-build) build=0 ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    *) names+=("fuzz_${arg#fuzz_}") ;;
  esac
done

if [ $build -eq 1 ]; then
  scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALINK_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ || exit 1
fi
if [ ${#names[@]} -eq 0 ]; then
  for bin in build-fuzz/bin/fuzz_*; do names+=("$(basename "$bin")"); done
fi

# Undefined behaviour counts as a finding, not a line in a log. A smaller quarantine than
# AddressSanitizer's 256 MiB lets freed blocks be reused while they are still mapped: with the
# default, the waveform reader's 64 KiB window is fresh pages on every input and page faults
# cost more than the parsing. 16 MiB still holds many inputs' worth of freed memory.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}
out="build-fuzz/fuzz-long/$(date -u +%Y%m%dT%H%M%SZ)"
found=0
printf '%-18s %12s %10s %10s  %s\n' target executions seconds exec/s finding
for name in "${names[@]}"; do
  bin="build-fuzz/bin/$name"
  [ -x "$bin" ] || { echo "no fuzz target $name" >&2; exit 2; }
  dir="$out/$name"
  corpus="build-fuzz/corpus/$name"
  seeds="fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  mkdir -p "$dir" "$corpus"
  start=$(date +%s.%N)
  "$bin" -runs="$runs" -timeout="$timeout_s" -print_final_stats=1 -artifact_prefix="$dir/" \
    "$corpus" $seeds >"$dir/log" 2>&1
  rc=$?
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  execs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$dir/log" | grep -Eo '[0-9]+$' | tail -n1)
  [ -n "$execs" ] || execs=$(grep -Eo '#[0-9]+' "$dir/log" | tail -n1 | tr -d '#')
  rate=$(awk -v n="${execs:-0}" -v s="$seconds" 'BEGIN { printf "%d", (s > 0) ? n / s : 0 }')
  finding="none"
  if [ $rc -ne 0 ]; then
    found=1
    artifacts=$(cd "$dir" && ls crash-* leak-* timeout-* oom-* 2>/dev/null | tr '\n' ' ')
    summary=$(grep -m1 -E '^(SUMMARY|==[0-9]+==ERROR):' "$dir/log" || echo "exit status $rc")
    finding="$summary; input: ${artifacts:-none}(in $dir); log: $dir/log"
  fi
  printf '%-18s %12s %10s %10s  %s\n' "$name" "${execs:-?}" "$seconds" "$rate" "$finding"
done
exit $found
