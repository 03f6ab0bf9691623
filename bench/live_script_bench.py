#!/usr/bin/env python3
# Benchmark of the Python control script on the stand-in of Live, run by hand (never by the
# tests). In one run:
#   1. the tick, with Live's timing (update_display every 100 ms, the fast timer every 10 ms):
#      commands the script carries out per tick, its own time on Live's thread per tick and per
#      command while 1, 8 and 31 clients (as many as the script serves) send commands back to
#      back, and its time for one tick with 31 requests waiting (the host paused, one request
#      from each of 31 clients);
#   2. the bridge's light snapshot (GET /api/state) of a generic N-track set, against
#      corvalink-live-sim and against the script with the timer and without it (display ticks
#      every 100 ms only).
# Usage: python3 bench/live_script_bench.py [--build-dir build] [--tracks 64] [--seconds 4] [--samples 3]
#        [--script-only]  (the tick alone: no build needed)
import argparse
import os
import re
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bench_home import bridge_home  # noqa: E402
from bridge_process import http, start_bridge  # noqa: E402
from standin_live import REPO, CommandClient, host_with_set  # noqa: E402

CACHE_SECONDS = 1.6  # just past the bridge's 1.5 s snapshot cache
STARTUP_SECONDS = 60.0


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


class ScriptOnStandin(object):
    """The Corvalink surface on a stand-in host in this process (as live-script/standin/run.py
    serves it), with display ticks every `tick_ms` and the fast timer or not, and with its
    dispatcher and its command server's poll (all its work on Live's thread per tick) timed."""

    def __init__(self, tracks, tick_ms=100, timer=True, ticking=True):
        os.environ["CORVALINK_SCRIPT_PORT"] = "0"
        import Corvalink

        self.host = host_with_set(tracks, Corvalink.create_instance, tick_ms=tick_ms, timer=timer, ticking=ticking)
        self.surface = self.host.surface
        self.port = self.surface.port
        self.times = {}        # command -> [seconds on Live's thread]
        self.per_tick = []     # commands carried out in each tick that had any
        self.tick_times = []   # seconds on Live's thread in each of those ticks
        self.serving_times = []  # the part of those not spent in the dispatcher: sockets, JSON, framing
        self.measuring = False
        self._handling = 0.0
        dispatcher = self.surface._dispatcher
        handle = dispatcher.handle

        def timed(request):
            t0 = time.perf_counter()
            reply = handle(request)
            if self.measuring:
                kind = request.get("type") if isinstance(request, dict) else None
                spent = time.perf_counter() - t0
                self.times.setdefault(kind, []).append(spent)
                self._handling += spent
            return reply

        dispatcher.handle = timed
        server = self.surface._server
        poll = server.poll

        def timed_poll(handle_fn):
            self._handling = 0.0
            t0 = time.perf_counter()
            done = poll(handle_fn)
            if self.measuring and done:
                whole = time.perf_counter() - t0
                self.tick_times.append(whole)
                self.serving_times.append(whole - self._handling)
                self.per_tick.append(done)
            return done

        server.poll = timed_poll

    def stop(self):
        self.host.stop()


READS = [
    ("get_session_info", lambda i: {}),
    ("get_track_info", lambda i: {"track_index": i}),
    ("get_device_parameters", lambda i: {"track_index": i, "device_index": 0}),
]
# Every fourth command a change: it opens an undo step on the set.
WITH_CHANGES = READS + [("set_track_volume", lambda i: {"track_index": i, "volume": 0.5 + (i % 5) * 0.05})]
MIXES = [("reads", READS), ("reads and volume changes", WITH_CHANGES)]


def ms(seconds):
    return seconds * 1e3


def tick_load(tracks, seconds, clients_counts, mix_name, mix):
    print("== the tick: %s (display tick 100 ms, timer 10 ms, %d tracks)" % (mix_name, tracks))
    print("%8s %11s %17s %20s %15s" % ("clients", "commands/s", "per tick mean/max", "Live thread/tick p50",
                                       "round trip p50"))
    script = ScriptOnStandin(tracks)
    all_times = {}
    try:
        for clients in clients_counts:
            script.times, script.per_tick, script.tick_times = {}, [], []
            rounds = []
            lock = threading.Lock()
            stop = threading.Event()

            # Connected one after another before the load starts: each proves the run's secret, and
            # the script lets only a few connections wait unproven at once.
            connected = [CommandClient(script.port) for _ in range(clients)]

            def run(n):
                c = connected[n]
                i = n
                local = []
                while not stop.is_set():
                    kind, params = mix[i % len(mix)]
                    t0 = time.perf_counter()
                    c.request(kind, params(i % tracks))
                    local.append(time.perf_counter() - t0)
                    i += 1
                c.sock.close()  # the next load's clients count against the 31 the script serves
                with lock:
                    rounds.extend(local)

            threads = [threading.Thread(target=run, args=(n,)) for n in range(clients)]
            script.measuring = True
            t0 = time.perf_counter()
            for t in threads:
                t.start()
            time.sleep(seconds)
            stop.set()
            for t in threads:
                t.join()
            script.measuring = False
            elapsed = time.perf_counter() - t0
            print("%8d %11.0f %12.1f / %-3d %14.3f ms %12.1f ms" % (
                clients, len(rounds) / elapsed, statistics.mean(script.per_tick) if script.per_tick else 0,
                max(script.per_tick or [0]), ms(percentile(script.tick_times, 50)), ms(percentile(rounds, 50))))
            for kind, values in script.times.items():
                all_times.setdefault(kind, []).extend(values)
            time.sleep(0.3)  # a few ticks, for the script to see the closed connections go
    finally:
        script.stop()
    print("script time per command on Live's thread (all loads):")
    for kind, values in sorted(all_times.items()):
        print("  %-24s p50 %7.3f ms   p99 %7.3f ms   (%d)" % (kind, percentile(values, 50) * 1e3,
                                                           percentile(values, 99) * 1e3, len(values)))


def waiting_burst(tracks, waiting, rounds, mix_name, mix):
    """The host paused: `waiting` clients each send one command, then one tick answers them all."""
    script = ScriptOnStandin(tracks)
    try:
        clients = [CommandClient(script.port) for _ in range(waiting)]  # proven while Live ticks
        script.host.set_ticking(False)
        script.measuring = True
        for r in range(rounds):
            for n, c in enumerate(clients):
                kind, params = mix[(r + n) % len(mix)]
                c.send(kind, params((r * waiting + n) % tracks))
            script.host.tick()
            for c in clients:
                c.reply()
        script.measuring = False
        whole = sorted(script.tick_times)
        print("== one tick with %d requests waiting (%s, %d tracks, %d ticks): Live's thread p50 %.2f ms, "
              "p99 %.2f ms, max %.2f ms (%.3f ms per request); outside the dispatcher p50 %.2f ms" % (
                  waiting, mix_name, tracks, len(whole), ms(percentile(whole, 50)), ms(percentile(whole, 99)),
                  ms(whole[-1]), ms(percentile(whole, 50)) / waiting, ms(percentile(script.serving_times, 50))))
        if set(script.per_tick) != {waiting}:
            print("   (some ticks answered fewer: %s)" % sorted(set(script.per_tick)))
        server = script.surface._server
        handle = script.surface._dispatcher.handle

        def idle_ticks(count=1000):
            t0 = time.perf_counter()
            for _ in range(count):
                server.poll(handle)
            return (time.perf_counter() - t0) / count

        print("   a tick with nothing waiting and %d connections open: %.1f us" % (
            waiting, script.host.call(idle_ticks) * 1e6))
        for c in clients:
            c.sock.close()
    finally:
        script.stop()


def start_sim(build_dir, tracks):
    proc = subprocess.Popen([os.path.join(build_dir, "bin", "corvalink-live-sim"), "--port", "0", "--udp-port", "0",
                             "--set", str(tracks)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            universal_newlines=True)
    for line in proc.stdout:
        m = re.search(r"ready on 127\.0\.0\.1:(\d+)", line)
        if m:
            return proc, int(m.group(1))
    raise RuntimeError("corvalink-live-sim did not get ready")


def get_state(port):
    status, body = http(port, "GET", "/api/state")
    if status != 200:
        raise RuntimeError("/api/state failed: %d" % status)
    return len(body)


def snapshot_times(build_dir, live_port, samples):
    with bridge_home() as home:
        bridge, port = start_bridge(build_dir, live_port, home)
        try:
            times, size = [], 0
            for _ in range(samples):
                time.sleep(CACHE_SECONDS)
                t0 = time.perf_counter()
                size = get_state(port)
                times.append(time.perf_counter() - t0)
            return times, size
        finally:
            bridge.terminate()
            bridge.wait()


def snapshots(build_dir, tracks, samples):
    print("== the bridge's light snapshot (GET /api/state, %d tracks, %d cold reads each)" % (tracks, samples))
    rows = []
    sim, sim_port = start_sim(build_dir, tracks)
    try:
        rows.append(("corvalink-live-sim",) + snapshot_times(build_dir, sim_port, samples))
    finally:
        sim.terminate()
        sim.wait()
    for name, timer in (("script, timer 10 ms", True), ("script, no timer", False)):
        script = ScriptOnStandin(tracks, timer=timer)
        try:
            rows.append((name,) + snapshot_times(build_dir, script.port, samples))
        finally:
            script.stop()
    for name, times, size in rows:
        print("  %-22s median %8.1f ms   min %8.1f ms   (%d bytes)" % (name, statistics.median(times) * 1e3,
                                                                   min(times) * 1e3, size))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build"))
    parser.add_argument("--tracks", type=int, default=64)
    parser.add_argument("--seconds", type=float, default=4.0, help="per load of the tick benchmark")
    parser.add_argument("--samples", type=int, default=3, help="cold /api/state reads per Live")
    parser.add_argument("--rounds", type=int, default=100, help="ticks with 31 requests waiting, per mix")
    parser.add_argument("--script-only", action="store_true", help="the tick only, without the bridge (no build needed)")
    args = parser.parse_args(argv)
    for mix_name, mix in MIXES:
        tick_load(args.tracks, args.seconds, (1, 8, 31), mix_name, mix)
        waiting_burst(args.tracks, 31, args.rounds, mix_name, mix)
    if not args.script_only:
        snapshots(os.path.abspath(args.build_dir), args.tracks, args.samples)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
