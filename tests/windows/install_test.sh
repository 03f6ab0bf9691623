#!/usr/bin/env bash
# The Windows installer in a fresh Wine prefix: a silent install puts the bridge, every file of the
# web app, the control script and the smooth device where they belong and adds the Start-menu
# entry; the installed bridge answers /api/health and /api/state from the simulator (built here,
# on loopback); the silent uninstall takes all of it away again but the PIN.
# Usage: tests/windows/install_test.sh INSTALLER SIMULATOR WEB_FOLDER LIVE_SCRIPT_FOLDER
set -euo pipefail
installer=$1 sim=$2 web=$3 live_script=$4
wait_seconds=60  # far beyond a start under Wine; reached only when something is broken

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "install test: $*" >&2; exit 1; }

wineboot --init >/dev/null 2>&1
unix_path() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
programs=$(unix_path '%LOCALAPPDATA%')/Programs/Corvalink
library=$(unix_path '%USERPROFILE%')/Documents/Ableton/User\ Library
start_menu=$(unix_path '%APPDATA%')/Microsoft/Windows/Start\ Menu/Programs/Corvalink
profile=$(unix_path '%USERPROFILE%')

wine "$installer" /S
[ -f "$programs/corvalink-bridge.exe" ] || fail "no bridge in $programs"
(cd "$web" && find . -type f ! -name README.md) | while read -r f; do
  [ -f "$programs/$f" ] || fail "web app file $f not installed"
done
(cd "$live_script/Corvalink" && find . -name '*.py') | while read -r f; do
  [ -f "$library/Remote Scripts/Corvalink/$f" ] || fail "control script file $f not installed"
done
[ -f "$library/Corvalink/Tessarune-LOM-Smooth.maxpat" ] || fail "no smooth device"
# Every Node script the device's patch runs, beside it, where Max looks for it.
device_scripts=$(grep -o '"node\.script [^ "]*' "$live_script/device/Tessarune-LOM-Smooth.maxpat" | cut -d' ' -f2)
[ -n "$device_scripts" ] || fail "the device's patch runs no Node script"
for f in $device_scripts; do
  cmp -s "$library/Corvalink/$f" "$live_script/device/$f" || fail "the device's Node script $f is not installed beside it"
done
[ -f "$start_menu/Corvalink.lnk" ] || fail "no Start-menu entry"
echo "installed: bridge, web app, control script, smooth device, Start-menu entry"

# The simulator on Linux, the installed bridge under Wine, both on loopback with ports of their own.
# The simulator's home is the Windows profile, where the bridge keeps the secret Live checks.
HOME="$profile" "$sim" --port 0 --udp-port 0 --no-push >"$scratch/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq $((wait_seconds * 10))); do grep -q 'ready on' "$scratch/sim.out" && break; sleep 0.1; done
sim_port=$(sed -nE 's/.*ready on 127\.0\.0\.1:([0-9]+) .*/\1/p' "$scratch/sim.out")
[ -n "$sim_port" ] || fail "the simulator did not start: $(cat "$scratch/sim.out")"
# Started as the Start-menu entry starts it, from its own folder; the PIN goes to the profile.
(cd "$programs" && CORVALINK_PORT=0 ABLETON_PORT="$sim_port" CORVALINK_NO_BONJOUR=1 CORVALINK_NO_UDP_PUSH=1 \
  exec wine ./corvalink-bridge.exe) >"$scratch/bridge.out" 2>"$scratch/bridge.err" &
pids+=($!)
for _ in $(seq $((wait_seconds * 10))); do grep -q ' ready on ' "$scratch/bridge.out" && break; sleep 0.1; done
port=$(sed -nE 's/.* ready on http:\/\/[^:]+:([0-9]+) .*/\1/p' "$scratch/bridge.out")
[ -n "$port" ] || fail "the installed bridge did not start: $(cat "$scratch/bridge.out" "$scratch/bridge.err")"
grep -q 'root=.*Corvalink' "$scratch/bridge.out" || fail "the bridge does not serve the installed web app: $(cat "$scratch/bridge.out")"
health=$(curl -sS -m 10 "http://127.0.0.1:$port/api/health")
echo "$health" | grep -q '"ok":true' || fail "no health answer: $health"
echo "$health" | grep -q '"track_count":5' || fail "the health answer holds no session from the simulator: $health"
state=$(curl -sS -m 10 "http://127.0.0.1:$port/api/state")
echo "$state" | grep -q '"name":"Drums"' || fail "the state holds no track of the simulator's set: ${state:0:300}"
curl -sS -m 10 "http://127.0.0.1:$port/" | grep -q '<html' || fail "no web app page"
[ -f "$profile/.corvalink/pin.txt" ] || fail "no PIN kept in the profile"
echo "the installed bridge answers /api/health and /api/state from the simulator"
kill "${pids[1]}"
wait "${pids[1]}" 2>/dev/null || true

# The uninstaller copies itself away and returns at once: wait for everything it removes (the
# Start-menu entry goes last), then say what stayed.
wine "$programs/uninstall.exe" /S
for _ in $(seq $((wait_seconds * 10))); do
  [ -e "$programs" ] || [ -e "$library/Remote Scripts/Corvalink" ] || [ -e "$library/Corvalink" ] || \
    [ -e "$start_menu" ] || break
  sleep 0.1
done
[ ! -e "$programs" ] || fail "the programs folder stays: $(ls -R "$programs")"
[ ! -e "$library/Remote Scripts/Corvalink" ] || fail "the control script stays"
[ ! -e "$library/Corvalink" ] || fail "the smooth device stays"
[ ! -e "$start_menu" ] || fail "the Start-menu entry stays"
[ -f "$profile/.corvalink/pin.txt" ] || fail "the uninstaller took the user's PIN"
echo "uninstalled: everything but the PIN"
