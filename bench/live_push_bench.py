#!/usr/bin/env python3
# What the control script's pushes cost and how fast they arrive, run by hand (never by the
# tests). The script on its stand-in of Live, display ticks every --tick-ms (100 ms, as Live),
# first without Live's fast timer, then with it:
#   (a) latency: a command from another client (set_track_volume on the script's TCP port)
#       changes the set; the clock stops when the real bridge's WebSocket relays the mixer
#       message the script pushed for it (stand-in and bridge as processes on loopback; the
#       generic --tracks set, idle, then with every track playing and meters flowing); and the
#       same with the bench's own UDP socket in the bridge's place, for the script's share;
#   (b) meters: every track playing, the script's time on Live's thread per tick spent pushing,
#       and the datagrams per second it sends (in this process, to a UDP socket read afterwards);
#   (c) idle: nothing playing, nothing changing: the same time per tick;
#   and what one rewatch of the whole set costs (a track added) and the listeners it holds.
# Usage: python3 bench/live_push_bench.py [--build-dir build] [--tracks 64] [--tick-ms 100]
#        [--samples 50] [--seconds 5] [--script-only]  (b and c only: no build needed)
import argparse
import base64
import json
import os
import queue
import random
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from bench_home import bridge_home  # noqa: E402
from ready_line import wait_for_line  # noqa: E402
from standin_live import REPO, CommandClient, host_with_set  # noqa: E402

REPLY_SECONDS = 10.0
PUSH_KINDS = ("song", "slots", "mixer", "meters", "structure", "selection")


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100.0 * (len(ordered) - 1))))]


def ms(seconds):
    return seconds * 1e3


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def drain(stream):
    for _ in stream:
        pass


# --- (a) through the bridge -------------------------------------------------------------------

def start_standin(tracks, tick_ms, timer, push_port):
    argv = ["bash", os.path.join(REPO, "scripts", "live-script-standin.sh"), "--port", "0", "--udp-port", "0",
            "--set", str(tracks), "--tick-ms", str(tick_ms), "--push-port", str(push_port)]
    if not timer:
        argv.append("--no-timer")
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, universal_newlines=True)
    m = wait_for_line(proc, r"ready on 127\.0\.0\.1:(\d+) \(udp (\d+)")
    threading.Thread(target=drain, args=(proc.stdout,), daemon=True).start()
    return proc, int(m.group(1)), int(m.group(2))


def start_bridge(build_dir, live_port, udp_port, push_port, home):
    """The bridge against the stand-in, listening for the script's pushes on push_port."""
    env = dict(os.environ, HOME=home, CORVALINK_PORT="0", CORVALINK_NO_BONJOUR="1", CORVALINK_NO_MIDI="1",
               ABLETON_HOST="127.0.0.1", ABLETON_PORT=str(live_port), ABLETON_UDP_PORT=str(udp_port),
               CORVALINK_PUSH_PORT=str(push_port))
    env.pop("CORVALINK_NO_UDP_PUSH", None)
    proc = subprocess.Popen([os.path.join(build_dir, "bin", "corvalink-bridge")], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, universal_newlines=True)
    m = wait_for_line(proc, r" ready on .*http://[^ :]+:(\d+)")
    threading.Thread(target=drain, args=(proc.stdout,), daemon=True).start()
    return proc, int(m.group(1))


class WebSocketClient(object):
    """A WebSocket client of the bridge (from this machine: no PIN); a thread reads the frames
    and queues (arrival time, message) for every pushed message."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=REPLY_SECONDS)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(("GET /ws?cid=push-bench HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                           % key).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise RuntimeError("the bridge closed the WebSocket handshake")
            head += chunk
        if not head.startswith(b"HTTP/1.1 101"):
            raise RuntimeError("WebSocket refused: %r" % head[:200])
        self.sock.settimeout(None)
        self.stream = self.sock.makefile("rb")
        self.messages = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _exactly(self, n):
        data = self.stream.read(n)
        if data is None or len(data) < n:
            raise EOFError
        return data

    def _read(self):
        parts = []
        try:
            while True:
                b0, b1 = self._exactly(2)
                n = b1 & 0x7F
                if n == 126:
                    n = struct.unpack(">H", self._exactly(2))[0]
                elif n == 127:
                    n = struct.unpack(">Q", self._exactly(8))[0]
                mask = self._exactly(4) if b1 & 0x80 else None
                payload = self._exactly(n)
                if mask:
                    payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
                opcode = b0 & 0x0F
                if opcode == 8:
                    return
                if opcode not in (0, 1):
                    continue  # ping, pong, binary: not ours
                parts.append(payload)
                if not b0 & 0x80:
                    continue
                arrived = time.perf_counter()
                text, parts = b"".join(parts), []
                try:
                    message = json.loads(text)
                except ValueError:
                    continue
                if isinstance(message, dict) and message.get("t") in PUSH_KINDS:
                    self.messages.put((arrived, message))
        except (EOFError, OSError, ValueError):
            return

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def wait_for_volume(ws, track, volume, deadline):
    while True:
        left = deadline - time.perf_counter()
        if left <= 0:
            return None
        try:
            arrived, message = ws.messages.get(timeout=left)
        except queue.Empty:
            return None
        if message["t"] != "mixer":
            continue
        for t in message.get("tracks", ()):
            if t.get("index") == track and t.get("volume") == volume:
                return arrived


class UdpClient(object):
    """The bridge's end of the push, played by the bench: (arrival time, message) like WebSocketClient."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.messages = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        try:
            while True:
                data = self.sock.recv(65536)
                self.messages.put((time.perf_counter(), json.loads(data)))
        except (OSError, ValueError):
            return

    def close(self):
        self.sock.close()


def latency_samples(receiver, script, tracks, samples):
    times, lost = [], 0
    for i in range(samples):
        time.sleep(random.uniform(0.05, 0.25))  # lands anywhere between two ticks
        track = i % tracks
        volume = round(0.3 + 0.5 * random.random(), 4)
        while not receiver.messages.empty():
            receiver.messages.get_nowait()
        t0 = time.perf_counter()
        script.send("set_track_volume", {"track_index": track, "volume": volume})
        arrived = wait_for_volume(receiver, track, volume, t0 + REPLY_SECONDS)
        if script.reply()["status"] != "success":
            raise RuntimeError("set_track_volume failed")
        if arrived is None:
            lost += 1
        else:
            times.append(arrived - t0)
    return times, lost


def latency_rows(receiver, script, tracks, samples, name):
    for playing in (False, True):
        if playing:
            script.request("scene_action", {"action": "fire", "scene_index": 0})
            time.sleep(0.5)
        times, lost = latency_samples(receiver, script, tracks, samples)
        if not times:
            raise RuntimeError("no mixer message came for any of %d changes" % samples)
        print("   %-44s %8.1f %8.1f %8.1f %8.1f %6d" % ("%s, %s" % (name, "all playing" if playing else "idle"),
                                                     ms(percentile(times, 50)), ms(percentile(times, 90)),
                                                     ms(percentile(times, 99)), ms(max(times)), lost))
    script.request("stop_playback", {})


def to_a_udp_socket(tracks, tick_ms, samples):
    for timer in (False, True):
        rx = UdpClient()
        standin, live_port, _ = start_standin(tracks, tick_ms, timer, rx.port)
        try:
            script = CommandClient(live_port, REPLY_SECONDS)
            latency_rows(rx, script, tracks, samples, "UDP socket, %s" % ("timer 10 ms" if timer else "no timer"))
            script.sock.close()
        finally:
            rx.close()
            standin.terminate()
            standin.wait()


def latency(build_dir, tracks, tick_ms, samples):
    print("== (a) a command's change -> the mixer message pushed for it "
          "(%d tracks, display tick %d ms, %d samples, ms)" % (tracks, tick_ms, samples))
    print("   %-44s %8s %8s %8s %8s %6s" % ("", "p50", "p90", "p99", "max", "lost"))
    to_a_udp_socket(tracks, tick_ms, samples)
    for timer in (False, True):
        push_port = free_udp_port()
        standin, live_port, udp_port = start_standin(tracks, tick_ms, timer, push_port)
        try:
            with bridge_home() as home:
                bridge, port = start_bridge(build_dir, live_port, udp_port, push_port, home)
                ws = None
                try:
                    ws = WebSocketClient(port)
                    script = CommandClient(live_port, REPLY_SECONDS)
                    # The bridge is listening once the script's heartbeat comes through.
                    arrived = None
                    deadline = time.perf_counter() + REPLY_SECONDS
                    while arrived is None and time.perf_counter() < deadline:
                        try:
                            arrived = ws.messages.get(timeout=0.5)
                        except queue.Empty:
                            pass
                    if arrived is None:
                        raise RuntimeError("no pushed message reached the WebSocket")
                    latency_rows(ws, script, tracks, samples,
                                 "bridge WebSocket, %s" % ("timer 10 ms" if timer else "no timer"))
                    script.sock.close()
                finally:
                    if ws is not None:
                        ws.close()
                    bridge.terminate()
                    bridge.wait()
        finally:
            standin.terminate()
            standin.wait()


# --- (b), (c): the script's time on Live's thread ----------------------------------------------

class ScriptOnStandin(object):
    """The surface on a stand-in host in this process, pushing to a UDP socket read afterwards,
    its pusher's tick timed (all the push's work on Live's thread)."""

    def __init__(self, tracks, tick_ms, timer):
        from Corvalink.surface import CorvalinkSurface

        self.rx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.rx.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
        self.rx.bind(("127.0.0.1", 0))
        push_port = self.rx.getsockname()[1]
        self.host = host_with_set(tracks, lambda c: CorvalinkSurface(c, port=0, push_port=push_port),
                                  tick_ms=tick_ms, timer=timer, log=lambda m: None)
        self.surface = self.host.surface
        self.pusher = self.surface._pusher
        self.song = self.host.song
        self.times = []  # (wall seconds, CPU seconds of Live's thread, datagrams sent) per pusher tick
        self.measuring = False
        tick = self.pusher.tick
        sender = self.pusher.sender

        def timed():
            seq = sender.seq
            c0 = time.thread_time()
            t0 = time.perf_counter()
            tick()
            spent = time.perf_counter() - t0
            cpu = time.thread_time() - c0
            if self.measuring:
                self.times.append((spent, cpu, sender.seq - seq))

        self.pusher.tick = timed

    def received(self):
        """Kinds of the datagrams waiting at the socket."""
        kinds = []
        self.rx.setblocking(False)
        while True:
            try:
                kinds.append(json.loads(self.rx.recv(65536))["t"])
            except BlockingIOError:
                return kinds

    def run(self, seconds):
        self.received()
        self.times = []
        self.measuring = True
        time.sleep(seconds)
        self.measuring = False
        return self.times, self.received()

    def stop(self):
        self.host.stop()
        self.rx.close()


def report_ticks(name, times, kinds, seconds):
    """Wall time (what Live's thread waits, preemption by other programs included) and CPU time
    of Live's thread (the push's own work), of all ticks and of those that sent something."""
    print("   %s: %d ticks, %.1f datagrams/s (%s)" % (name, len(times), len(kinds) / seconds,
                                                     ", ".join("%s %.1f/s" % (k, kinds.count(k) / seconds)
                                                               for k in sorted(set(kinds)))))
    for label, rows in (("all ticks", times), ("ticks that sent", [t for t in times if t[2]])):
        if not rows:
            continue
        wall, cpu = [r[0] for r in rows], [r[1] for r in rows]
        print("      %-16s (%4d)  wall p50 %6.3f  p99 %6.3f  max %6.3f ms   CPU p50 %6.3f  p99 %6.3f  max %6.3f ms"
              % (label, len(rows), ms(percentile(wall, 50)), ms(percentile(wall, 99)), ms(max(wall)),
                 ms(percentile(cpu, 50)), ms(percentile(cpu, 99)), ms(max(cpu))))


def meter_reading_cost(script, rounds=200):
    """Seconds the stand-in takes to give one reading of every track's and the master's meters."""
    from Corvalink.push import messages

    def read():
        tracks = [tw.track for tw in script.pusher._tracks]
        master = script.song.master_track
        t0 = time.perf_counter()
        for _ in range(rounds):
            for t in tracks:
                messages.meter_pair(t)
            messages.meter_pair(master)
        return (time.perf_counter() - t0) / rounds

    return script.host.call(read)


def rewatch_cost(script, rounds=10):
    """Seconds of the tick after a track is added (every track watched afresh), and the listeners."""
    spent = []
    script.host.set_ticking(False)  # no tick of the host's own gets to the new track first
    for _ in range(rounds):
        script.host.call(lambda: script.song.create_midi_track(-1))
        script.times, script.measuring = [], True
        script.host.call(script.pusher.tick)
        script.measuring = False
        spent.append(script.times[-1][0])
        script.host.call(lambda: script.song.delete_track(len(script.song.tracks) - 1))
        script.host.call(script.pusher.tick)
    script.host.set_ticking(True)
    return spent, script.host.call(script.pusher.listener_count)


def on_live_thread(tracks, tick_ms, seconds):
    print("== (b) all %d tracks playing, (c) idle: the push's time on Live's thread per tick "
          "(display tick %d ms, %.0f s each)" % (tracks, tick_ms, seconds))
    for timer in (False, True):
        script = ScriptOnStandin(tracks, tick_ms, timer)
        try:
            mode = "timer 10 ms" if timer else "no timer"
            times, kinds = script.run(seconds)
            report_ticks("(c) idle, " + mode, times, kinds, seconds)
            script.host.call(lambda: script.song.scenes[0].fire())
            time.sleep(0.3)
            times, kinds = script.run(seconds)
            report_ticks("(b) playing, " + mode, times, kinds, seconds)
            if timer:
                print("   of which the stand-in's own meters, one reading of %d tracks and the master: %.3f ms"
                      % (tracks, ms(meter_reading_cost(script))))
                script.host.call(lambda: script.song.stop_playing())
                spent, listeners = rewatch_cost(script)
                print("   a track added: the tick that watches the set afresh p50 %.2f ms, max %.2f ms; "
                      "%d listeners on the set" % (ms(percentile(spent, 50)), ms(max(spent)), listeners))
        finally:
            script.stop()


def main(argv):
    parser = argparse.ArgumentParser(description="The control script's pushes: latency through the bridge and "
                                                 "cost on Live's thread.")
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build"))
    parser.add_argument("--tracks", type=int, default=64)
    parser.add_argument("--tick-ms", type=int, default=100)
    parser.add_argument("--samples", type=int, default=50)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--script-only", action="store_true", help="(b) and (c) only, without the bridge")
    args = parser.parse_args(argv)
    on_live_thread(args.tracks, args.tick_ms, args.seconds)
    if not args.script_only:
        latency(os.path.abspath(args.build_dir), args.tracks, args.tick_ms, args.samples)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
