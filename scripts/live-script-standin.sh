#!/usr/bin/env bash
# Serves the Corvalink control script on the stand-in of Live, loaded with the simulator's demo
# set, so the bridge can run against the script as against corvalink-live-sim.
# Usage: scripts/live-script-standin.sh [--port P] [--udp-port U] [--set demo|N] [--tick-ms 100] [--no-timer]
#                                       [--push-port 9879] [--no-push]
# (--tick-ms: milliseconds between Live's display ticks; --no-timer: a Live without its fast timer;
# --push-port: where the script pushes the set's changes, else CORVALINK_PUSH_PORT, else 9879.)
# Prints "[corvalink-live-script] ready on 127.0.0.1:P (udp U, set demo, 5 tracks); display tick
# 100 ms, timer 10 ms, push 9879" once serving.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec python3 "$root/live-script/standin/run.py" "$@"
