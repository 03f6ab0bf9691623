#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite as built, the web app in Chromium,
# the Windows programs under Wine, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, once more under ThreadSanitizer, then each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
fuzz_seconds=${CORVALINK_FUZZ_SECONDS:-15}
passed=0

# Runs ctest in one build tree (further arguments go to ctest) and adds its count of passed tests
# to the total.
run_ctest() {
  local dir=$1 log
  shift
  log=$(mktemp)
  if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" >"$log" 2>&1; then
    grep -vE '^ +Start |Test +#[0-9]+: .* Passed' "$log"
    rm -f "$log"
    exit 1
  fi
  grep -E 'tests passed|did not run|\(Skipped\)$' "$log" || true
  local total skipped
  total=$(grep -Eo 'tests failed out of [0-9]+' "$log" | tail -n1 | grep -Eo '[0-9]+$')
  skipped=$(grep -c '\*\*\*Skipped' "$log" || true)
  passed=$((passed + total - skipped))
  rm -f "$log"
}

# Starts the end-to-end tables that match a gtest filter ($1) in the background, with the variable
# assignments that follow it in the environment; finish_e2e waits for every one started.
e2e_pids=()
e2e_logs=()
start_e2e() {
  local filter=$1 log
  shift
  log=$(mktemp)
  env "$@" build/bin/e2e_tests --gtest_filter="$filter" >"$log" 2>&1 &
  e2e_pids+=($!)
  e2e_logs+=("$log")
}

# Waits for the runs start_e2e started, prints each one's log when it failed (then stops), and adds
# their counts of passed tests to the total.
finish_e2e() {
  local i failed=0
  for i in "${!e2e_pids[@]}"; do
    if ! wait "${e2e_pids[$i]}"; then
      cat "${e2e_logs[$i]}"
      failed=1
    fi
  done
  for i in "${!e2e_logs[@]}"; do
    grep -E '^\[  PASSED  \]' "${e2e_logs[$i]}" || true
    passed=$((passed + $(grep -c '^\[       OK \]' "${e2e_logs[$i]}" || true)))
    rm -f "${e2e_logs[$i]}"
  done
  e2e_pids=()
  e2e_logs=()
  [ "$failed" = 0 ] || exit 1
}

# Runs the end-to-end tables that match a gtest filter ($1), with the variable assignments that
# follow it in the environment, and adds their count of passed tests to the total.
run_e2e_filtered() {
  start_e2e "$@"
  finish_e2e
}

# Runs the browser tests against build/ with the variable assignments before "--" in the
# environment and the arguments after it for playwright (files, --project), and adds their count
# of passed tests to the total.
run_web_tests() {
  local log vars=()
  while [ "$1" != -- ]; do
    vars+=("$1")
    shift
  done
  shift
  log=$(mktemp)
  if ! env "${vars[@]}" CORVALINK_BUILD_DIR="$PWD/build" tests/web/run.sh "$@" >"$log" 2>&1; then
    cat "$log"
    rm -f "$log"
    exit 1
  fi
  grep -E '^ +[0-9]+ (passed|skipped|flaky)' "$log" || true
  passed=$((passed + $(grep -Eo '^ +[0-9]+ passed' "$log" | grep -Eo '[0-9]+' || echo 0)))
  rm -f "$log"
}

echo "== build and test"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALINK_BENCH=ON
run_ctest build

# The Live control script's protocol checks, against the simulator just built and against the
# script on its stand-in of Live; Python's standard library only.
echo "== Live control script"
script_log=$(mktemp)
if ! (cd live-script && CORVALINK_BUILD_DIR="$OLDPWD/build" python3 -m unittest discover -v -s tests -t .) \
    >"$script_log" 2>&1; then
  cat "$script_log"
  rm -f "$script_log"
  exit 1
fi
grep -E '^Ran [0-9]+ tests|skipped ' "$script_log" | sed -E 's/^.*\) \.\.\. //' | sort | uniq -c || true
passed=$((passed + $(grep -c ' \.\.\. ok$' "$script_log" || true)))
rm -f "$script_log"

# The bridge's end-to-end tables once more with the script on its stand-in in place of the
# simulator. Left out: the simulator's own wire, UDP and fault tests and every test that injects
# faults, loads a set or places the smooth device (StateMembers, Cleanup, Learn, the smooth flag);
# health, which compares Json types the script writes differently (124.0 for 124); and what the
# script does as Live does rather than as the simulator: one undo step per command (the simulator
# merges a control's moves) and one cue point per time.
script_suites='TrackRoute.*:TransportRoute.*:SceneRoute.*:StatusRoutes.*:StateCache.*:DeviceRoutes.*:ClipRoute.*'
script_suites+=':ControlJam.*:ArrangementRoute.*:BrowserRoute.*:AutomationRoute.*'
script_suites+=':-StatusRoutes.HealthWithLiveUp:StatusRoutes.SmoothFlagFollowsTheLastSnapshot'
script_suites+=':TransportRoute.ActionsReachLiveAndTheOtherClients'
script_suites+=':ArrangementRoute.LoopBetweenCues'
run_e2e_filtered "$script_suites" CORVALINK_TEST_LIVE=script

# The plain build holds the bridge, the simulator and the web app beside them; the sanitizer
# builds add nothing a browser would see.
echo "== web app in Chromium"
run_web_tests --

# The web app's plain modules (the clip editor's note model, the value helpers) under node's own
# test runner; no browser, no bridge (node came with the browser tests' install).
echo "== web app modules in node"
node_log=$(mktemp)
if ! node --test tests/web/unit/ >"$node_log" 2>&1; then
  cat "$node_log"
  rm -f "$node_log"
  exit 1
fi
grep -E '^# (pass|skipped) [0-9]+' "$node_log" || true
passed=$((passed + $(grep -Eo '^# pass [0-9]+' "$node_log" | grep -Eo '[0-9]+$' || echo 0)))
rm -f "$node_log"

# The Windows programs, cross-built with MinGW-w64 and run under Wine in a prefix of their own:
# the unit tests that need no Linux-only part; the bridge's end-to-end tables with the Windows
# bridge in place of the Linux one (two halves side by side: a start under Wine mostly waits),
# and with the Windows simulator in place of the Linux one, with the simulator's own wire tests;
# the phone's screens in Chromium against the Windows bridge; then the installer in a fresh prefix. Left out: what the Linux bridge has and the Windows one
# does not (osascript, so the save shortcuts' own tests: the Windows test of them runs instead),
# the audio clip's waveform, which the bridge reads from the simulator's sample file by its
# Windows path, and the stop by SIGTERM, which Windows does not have (Wine ends the process at
# once; the stop by Ctrl-C is tested).
echo "== Windows programs under Wine"
scripts/build-windows.sh >/dev/null
export WINEDEBUG=-all WINEPREFIX="$PWD/build-windows/wine-prefix"
wineserver -k >/dev/null 2>&1 || true  # a server left by an earlier run in this prefix
mkdir -p "$WINEPREFIX"                 # the server starts only in an existing prefix folder
wineserver -p >/dev/null 2>&1          # one Wine server for every start (its notes at exit unread)
# A failure below ends the script: the persistent server and its Windows services go with it.
trap 'WINEPREFIX="$PWD/build-windows/wine-prefix" wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot --init >/dev/null 2>&1        # the prefix is made once, before the first test's time runs
# Now and then a Wine start ends before the program runs (no output, no time taken): each test
# gets a second start, and one that fails twice fails the stage.
run_ctest build-windows --repeat until-pass:2
windows_suites='TrackRoute.*:TransportRoute.*:SceneRoute.*:StatusRoutes.*:StateCache.*:DeviceRoutes.*:ClipRoute.*'
windows_suites+=':ControlJam.*:ArrangementRoute.*:BrowserRoute.*:AutomationRoute.*:StateMembers.*:Cleanup.*:Learn.*'
windows_bridge=$PWD/build-windows/bin/corvalink-bridge.exe
for shard in 0 1; do
  start_e2e "$windows_suites:RemoteRoute.OnWindows*:-TransportRoute.Shortcut*" CORVALINK_TEST_BRIDGE_EXE="$windows_bridge" \
    GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard
done
start_e2e "$windows_suites:SimWire.*:SimUdp.*:-ClipRoute.DetailsWithWaveforms:SimWire.SignalsStopItCleanly" \
  CORVALINK_TEST_SIM_EXE="$PWD/build-windows/bin/corvalink-live-sim.exe"
finish_e2e
# The phone's screens against the Windows bridge: a file for each screen, one project.
run_web_tests CORVALINK_TEST_BRIDGE_EXE="$windows_bridge" -- \
  smoke.test.mjs session.test.mjs mixer.test.mjs transport.test.mjs devices.test.mjs clip.test.mjs \
  arrangement.test.mjs browser.test.mjs pairing.test.mjs live_push.test.mjs --project phone
wineserver -k >/dev/null 2>&1 || true
trap - EXIT
unset WINEDEBUG WINEPREFIX
version=$(sed -nE 's/.*kBridgeReleaseTag = "v([^"]+)".*/\1/p' src/config/version.h)
tests/windows/install_test.sh "build-windows/Corvalink-Setup-$version.exe" build/bin/corvalink-live-sim web live-script
passed=$((passed + 1))

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCORVALINK_SANITIZE=address,undefined
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build-asan
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== build and test under ThreadSanitizer"
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DCORVALINK_SANITIZE=thread
export TSAN_OPTIONS="second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp"
run_ctest build-tsan
unset TSAN_OPTIONS

echo "== fuzz each outside-input parser for ${fuzz_seconds}s"
scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALINK_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++
# Fuzz builds let undefined behaviour carry on after its report; here it fails the target.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in build-fuzz/bin/fuzz_*; do
  corpus="build-fuzz/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/$(basename "$target" | sed 's/^fuzz_//')"
  [ -d "$seeds" ] || seeds=""
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" $seeds >"$corpus.log" 2>&1 \
    || { tail -n 60 "$corpus.log"; echo "fuzz target $(basename "$target") failed" >&2; exit 1; }
  echo "$(basename "$target"): $(grep -Eo 'Done [0-9]+ runs' "$corpus.log" | tail -n1), no crash"
  passed=$((passed + 1))
done
echo "total: $passed passed, 0 failed"
