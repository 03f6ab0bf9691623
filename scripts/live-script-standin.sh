#!/usr/bin/env bash
# Serves the Corvalink control script on the stand-in of Live, loaded with the simulator's demo
# set, so the bridge can run against the script as against corvalink-live-sim.
# Usage: scripts/live-script-standin.sh [--port P] [--udp-port U] [--set demo|N]
# Prints "[corvalink-live-script] ready on 127.0.0.1:P (udp U, set demo, 5 tracks)" once serving.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec python3 "$root/live-script/standin/run.py" "$@"
