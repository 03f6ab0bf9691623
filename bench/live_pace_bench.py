#!/usr/bin/env python3
# The bridge at Live's pace, run by hand (never by the tests): the control script on its stand-in
# of Live (scripts/live-script-standin.sh, a generic N-track set, a display tick every 100 ms),
# first without Live's fast timer, then with it, and the real bridge in front. For each, median
# and worst of --samples runs of:
#   - a light and a full GET /api/state, each after the bridge's snapshot cache has expired;
#   - POST /api/transport play, alone;
#   - the same POST sent 20 ms after another client's full GET /api/state began;
#   - straight to the script, a new connection's opening (hello, proof) with its first command,
#     and one command on a connection already open;
# and the script's own time on Live's thread, which the stand-in does not report: see
# live_script_bench.py for that.
# Usage: python3 bench/live_pace_bench.py [--build-dir build] [--tracks 64] [--tick-ms 100] [--samples 5]
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bench_home import bridge_home  # noqa: E402
from bridge_process import http, start_bridge  # noqa: E402
from ready_line import wait_for_line  # noqa: E402
from standin_live import CommandClient  # noqa: E402

CACHE_SECONDS = 1.6          # just past the bridge's 1.5 s snapshot cache
OVERLAP_DELAY_SECONDS = 0.02  # the POST follows the other client's snapshot request by this much


def timed(port, method, path, body=b""):
    """Seconds that one request took; fails unless it was answered 200."""
    t0 = time.perf_counter()
    status, answer = http(port, method, path, body)
    elapsed = time.perf_counter() - t0
    if status != 200:
        raise RuntimeError("%s %s answered %d: %r" % (method, path, status, answer[-200:]))
    return elapsed


def start_standin(tracks, tick_ms, timer):
    argv = ["bash", os.path.join(REPO, "scripts", "live-script-standin.sh"), "--port", "0", "--udp-port", "0",
            "--set", str(tracks), "--tick-ms", str(tick_ms)]
    if not timer:
        argv.append("--no-timer")
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, universal_newlines=True)
    return proc, int(wait_for_line(proc, r"ready on 127\.0\.0\.1:(\d+)").group(1))


def play(port):
    seconds = timed(port, "POST", "/api/transport", b'{"action":"play"}')
    timed(port, "POST", "/api/transport", b'{"action":"stop"}')
    return seconds


def play_during_full_snapshot(port):
    time.sleep(CACHE_SECONDS)
    other = threading.Thread(target=timed, args=(port, "GET", "/api/state?full=1"))
    other.start()
    time.sleep(OVERLAP_DELAY_SECONDS)
    seconds = timed(port, "POST", "/api/transport", b'{"action":"play"}')
    other.join()
    timed(port, "POST", "/api/transport", b'{"action":"stop"}')
    return seconds


def opening_and_command(live_port):
    """Seconds from the connect to the first command's reply on a new connection: the opening's
    two round trips and the command's, each waiting for one of Live's ticks."""
    t0 = time.perf_counter()
    client = CommandClient(live_port)
    client.request("get_session_info", {})
    seconds = time.perf_counter() - t0
    t0 = time.perf_counter()
    client.request("get_session_info", {})
    again = time.perf_counter() - t0
    client.sock.close()
    return seconds, again


def measure(port, live_port, samples):
    rows = {"light /api/state": [], "full /api/state": [], "POST play alone": [],
            "POST play during a full snapshot": [], "script: opening, then a command": [],
            "script: a command, kept connection": []}
    for _ in range(samples):
        first, again = opening_and_command(live_port)
        rows["script: opening, then a command"].append(first)
        rows["script: a command, kept connection"].append(again)
        time.sleep(CACHE_SECONDS)
        rows["light /api/state"].append(timed(port, "GET", "/api/state"))
        time.sleep(CACHE_SECONDS)
        rows["full /api/state"].append(timed(port, "GET", "/api/state?full=1"))
        rows["POST play alone"].append(play(port))
        rows["POST play during a full snapshot"].append(play_during_full_snapshot(port))
    return rows


def main(argv):
    parser = argparse.ArgumentParser(description="The bridge against the control script at Live's pace.")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build"))
    parser.add_argument("--tracks", type=int, default=64)
    parser.add_argument("--tick-ms", type=int, default=100)
    parser.add_argument("--samples", type=int, default=5)
    args = parser.parse_args(argv)
    build_dir = os.path.abspath(args.build_dir)
    for timer in (False, True):
        standin, live_port = start_standin(args.tracks, args.tick_ms, timer)
        try:
            with bridge_home() as home:
                bridge, port = start_bridge(build_dir, live_port, home)
                try:
                    timed(port, "GET", "/api/state")  # the connection to the script is open
                    rows = measure(port, live_port, args.samples)
                finally:
                    bridge.terminate()
                    bridge.wait()
        finally:
            standin.terminate()
            standin.wait()
        print("== %d tracks, display tick %d ms, %s (median / worst of %d, ms)"
              % (args.tracks, args.tick_ms, "timer 10 ms" if timer else "no timer", args.samples))
        for name, times in rows.items():
            print("  %-34s %8.1f / %8.1f" % (name, statistics.median(times) * 1e3, max(times) * 1e3))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
