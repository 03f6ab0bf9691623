#!/usr/bin/env python3
"""Resident memory of the bridge around a burst of full-state answers, and the time of one.

Starts the simulator with a generated set and the bridge against it (loopback, system-chosen
ports), times sequential GET /api/state?full=1 answers, sends a burst of them over many
connections at once, and reads the bridge's resident memory after the burst and after idle
pauses. Run by hand; see bench/README.md.
"""
import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from ready_line import wait_for_line

FULL_STATE = b"GET /api/state?full=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"


def get_full_state(port):
    """One answer: (status, body bytes, seconds from connect to the last byte)."""
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(FULL_STATE)
        chunks = []
        while True:
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            chunks.append(chunk)
    elapsed = time.perf_counter() - start
    raw = b"".join(chunks)
    status = int(raw.split(b" ", 2)[1]) if raw.startswith(b"HTTP/") else 0
    return status, len(raw), elapsed


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def timed_answers(port, count):
    times = []
    for _ in range(count):
        status, size, elapsed = get_full_state(port)
        if status != 200:
            sys.exit(f"full state answered {status}")
        times.append(elapsed * 1000.0)
    times.sort()
    return statistics.median(times), times[int(len(times) * 0.9)], size


def burst(port, requests, connections):
    left = [requests]
    failures = [0]
    lock = threading.Lock()

    def worker():
        while True:
            with lock:
                if left[0] == 0:
                    return
                left[0] -= 1
            try:
                status, _, _ = get_full_state(port)
                ok = status == 200
            except OSError:
                ok = False
            if not ok:
                with lock:
                    failures[0] += 1

    threads = [threading.Thread(target=worker) for _ in range(connections)]
    start = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.monotonic() - start, failures[0]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(here, "..", "build-arr", "bin"),
                        help="directory holding corvalink-bridge and corvalink-live-sim")
    parser.add_argument("--tracks", type=int, default=64)
    parser.add_argument("--requests", type=int, default=10000)
    parser.add_argument("--connections", type=int, default=64)
    parser.add_argument("--timed", type=int, default=60, help="sequential answers timed before and after")
    parser.add_argument("--idle", type=float, nargs="+", default=[5.0, 20.0],
                        help="seconds after the burst at which memory is read")
    args = parser.parse_args()

    sim = subprocess.Popen([os.path.join(args.bin, "corvalink-live-sim"), "--port", "0", "--udp-port", "0",
                            "--set", str(args.tracks)], stdout=subprocess.PIPE, text=True)
    home = tempfile.TemporaryDirectory()
    bridge = None
    try:
        m = wait_for_line(sim, r"ready on 127\.0\.0\.1:(\d+) \(udp (\d+)")
        env = dict(os.environ, HOME=home.name, CORVALINK_PORT="0", CORVALINK_NO_BONJOUR="1",
                   CORVALINK_NO_MIDI="1", CORVALINK_NO_UDP_PUSH="1", ABLETON_HOST="127.0.0.1",
                   ABLETON_PORT=m.group(1), ABLETON_UDP_PORT=m.group(2))
        bridge = subprocess.Popen([os.path.join(args.bin, "corvalink-bridge")], stdout=subprocess.PIPE,
                                  text=True, env=env)
        port = int(wait_for_line(bridge, r" ready on .*http://[^ :]+:(\d+)").group(1))

        print(f"set: {args.tracks} tracks; resident at start {resident_mib(bridge.pid):.0f} MiB")
        p50, p90, size = timed_answers(port, args.timed)
        print(f"answer of {size / 1e6:.2f} MB before the burst: p50 {p50:.1f} ms, p90 {p90:.1f} ms")
        seconds, failures = burst(port, args.requests, args.connections)
        print(f"burst: {args.requests} answers over {args.connections} connections in {seconds:.1f} s "
              f"({failures} failed); resident after it {resident_mib(bridge.pid):.0f} MiB")
        waited = 0.0
        for mark in sorted(args.idle):
            time.sleep(mark - waited)
            waited = mark
            print(f"resident after {mark:g} s idle: {resident_mib(bridge.pid):.0f} MiB")
        p50, p90, _ = timed_answers(port, args.timed)
        print(f"answer after the burst: p50 {p50:.1f} ms, p90 {p90:.1f} ms")
    finally:
        for proc in (bridge, sim):
            if proc:
                proc.terminate()
                proc.wait()


if __name__ == "__main__":
    main()
