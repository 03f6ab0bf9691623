#!/usr/bin/env bash
# The demo: installs what is missing, builds, then starts the Live simulator and the bridge against
# it. Open the URL the bridge prints in a browser; Ctrl-C stops both.
# With --script, Live is played by the real control script on its stand-in of Live instead, at
# Live's own pace (a display tick every 100 ms and Live's fast timer); the stand-in's options
# follow (--set demo|N, --tick-ms N, --no-timer), e.g. scripts/demo.sh --script --set 64.
set -euo pipefail
cd "$(dirname "$0")/.."
live_kind=sim
standin_args=()
if [ "${1:-}" = "--script" ]; then
  live_kind=script
  shift
  standin_args=("$@")
elif [ $# -gt 0 ]; then
  echo "usage: scripts/demo.sh [--script [--set demo|N] [--tick-ms N] [--no-timer]]" >&2
  exit 2
fi
scripts/install-deps.sh
BUILD_TARGETS="corvalink-bridge corvalink-live-sim web_root" scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

live_port=${ABLETON_PORT:-9877}
udp_port=${ABLETON_UDP_PORT:-9878}
# The bridge reads these in this order and the last one set wins.
http_port=${ABLETON_WEB_PORT:-${TESSARUNE_PORT:-${CORVALINK_PORT:-8899}}}
sim_log=$(mktemp)
if [ "$live_kind" = script ]; then
  scripts/live-script-standin.sh --port "$live_port" --udp-port "$udp_port" "${standin_args[@]}" >"$sim_log" 2>&1 &
else
  build/bin/corvalink-live-sim --port "$live_port" --udp-port "$udp_port" --set demo >"$sim_log" 2>&1 &
fi
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; rm -f "$sim_log"' EXIT

for _ in $(seq 100); do
  grep -q " ready on " "$sim_log" && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$sim_log" >&2; exit 1; }
  sleep 0.1
done
cat "$sim_log"

ABLETON_PORT=$live_port ABLETON_UDP_PORT=$udp_port build/bin/corvalink-bridge &
bridge_pid=$!
trap 'kill "$bridge_pid" "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -f "$sim_log"' EXIT
trap 'exit 0' INT TERM

for _ in $(seq 100); do
  if curl -s -o /dev/null "http://127.0.0.1:$http_port/manifest.json"; then
    echo "To pair a phone, open http://127.0.0.1:$http_port/pair.html on this machine and scan the code."
    break
  fi
  kill -0 "$bridge_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$bridge_pid"
