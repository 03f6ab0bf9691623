#!/usr/bin/env python3
"""Fault load driver: the bridge and the simulator under hostile and failing conditions.

Starts corvalink-live-sim and corvalink-bridge from a build folder on loopback, makes a network
namespace of its own (a veth pair in 198.18.0.0/15) for a LAN client, and reports: connections
held against the cap and the per-address limit, the slow-client scenario (others still served),
the simulator killed and restarted under load, SIGTERM under load, and the bridge's RSS and
descriptors before and after. Run as root (for the namespace): bench/fault_load.py [build-dir].
Every loop is bounded in count and time; nothing is sent beyond this machine.
"""

import ctypes
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
NS = f"cvb-{os.getpid()}"
HOST_LINK, PHONE_LINK = f"cbh{os.getpid()}", f"cbp{os.getpid()}"
# One /30 of the benchmarking range per run, away from the blocks the tests take by pid.
BLOCK = 0xC613F000 + (os.getpid() % 1024) * 4  # 198.19.240.0 and up
HOST_ADDR = socket.inet_ntoa(int.to_bytes(BLOCK + 1, 4, "big"))
PHONE_ADDR = socket.inet_ntoa(int.to_bytes(BLOCK + 2, 4, "big"))


def ip(*args, ns=False):
    cmd = (["ip", "netns", "exec", NS] if ns else []) + ["ip", *args]
    return subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def make_namespace():
    ip("netns", "del", NS)
    ok = (ip("netns", "add", NS) and ip("link", "add", HOST_LINK, "type", "veth", "peer", "name", PHONE_LINK)
          and ip("link", "set", PHONE_LINK, "netns", NS) and ip("addr", "add", HOST_ADDR + "/30", "dev", HOST_LINK)
          and ip("link", "set", HOST_LINK, "up") and ip("addr", "add", PHONE_ADDR + "/30", "dev", PHONE_LINK, ns=True)
          and ip("link", "set", PHONE_LINK, "up", ns=True) and ip("link", "set", "lo", "up", ns=True))
    return ok


def drop_namespace():
    ip("netns", "del", NS)
    ip("link", "del", HOST_LINK)


LIBC = ctypes.CDLL(None, use_errno=True)
CLONE_NEWNET = 0x40000000


def setns(fd):
    if LIBC.setns(fd, CLONE_NEWNET) != 0:
        raise OSError(ctypes.get_errno(), "setns")


def lan_socket():
    """A TCP socket created inside the namespace (setns on this thread, then back)."""
    own = os.open("/proc/thread-self/ns/net", os.O_RDONLY)
    target = os.open(f"/run/netns/{NS}", os.O_RDONLY)
    try:
        setns(target)
        return socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    finally:
        setns(own)
        os.close(own)
        os.close(target)


def start(cmd, env, pattern):
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    deadline = time.time() + 20
    while time.time() < deadline:
        line = proc.stdout.readline()
        m = re.search(pattern, line)
        if m:
            threading.Thread(target=proc.stdout.read, daemon=True).start()  # keep its pipe drained
            return proc, m
    raise RuntimeError(f"{cmd[0]} did not get ready")


def start_sim(port=0, udp=0):
    proc, m = start([f"{BUILD}/bin/corvalink-live-sim", "--port", str(port), "--udp-port", str(udp)], os.environ,
                    r"ready on 127\.0\.0\.1:(\d+) \(udp (\d+)")
    return proc, int(m.group(1)), int(m.group(2))


def request(port, raw, host="127.0.0.1", sock=None, timeout=10.0):
    """Sends raw bytes and returns (status, elapsed seconds); status 0 when nothing came back."""
    t0 = time.monotonic()
    s = sock or socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    try:
        s.connect((host, port))
        s.sendall(raw)
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        m = re.match(rb"HTTP/1\.1 (\d{3})", data)
        return (int(m.group(1)) if m else 0), time.monotonic() - t0
    except OSError:
        return 0, time.monotonic() - t0
    finally:
        s.close()


def get(path, port, host="127.0.0.1"):
    # The bridge checks Host against its own names: the address and port connected to.
    return f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\n\r\n".encode()


def usage(pid):
    with open(f"/proc/{pid}/status") as f:
        rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
    return rss, len(os.listdir(f"/proc/{pid}/fd"))


def pct(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))]


def hold(port, count, make=None, host="127.0.0.1"):
    """Opens `count` connections that send half a head; returns (held sockets, refused with 503)."""
    held, refused = [], 0
    for _ in range(count):
        s = make() if make else socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(2)
        s.connect((host, port))
        s.sendall(b"GET /api/journal HTTP/1.1\r\n")
        held.append(s)
    time.sleep(0.3)  # let the accept loop take them all
    for s in held[:]:
        s.setblocking(False)
        try:
            data = s.recv(4096)
            if data.startswith(b"HTTP/1.1 503"):
                refused += 1
                held.remove(s)
                s.close()
        except BlockingIOError:
            pass
        except OSError:
            held.remove(s)
            s.close()
    return held, refused


def main():
    if os.geteuid() != 0:
        sys.exit("run as root: the LAN client lives in a network namespace of this run's own")
    if not make_namespace():
        drop_namespace()
        sys.exit("could not make a network namespace with a veth pair")
    home = tempfile.mkdtemp(prefix="cvl-fault-")
    sim, sim_port, sim_udp = start_sim()
    env = dict(os.environ, HOME=home, CORVALINK_PORT="0", ABLETON_PORT=str(sim_port), ABLETON_UDP_PORT=str(sim_udp),
               CORVALINK_NO_BONJOUR="1", CORVALINK_NO_MIDI="1", CORVALINK_NO_UDP_PUSH="1")
    bridge, m = start([f"{BUILD}/bin/corvalink-bridge"], env, r"http://[^:]+:(\d+)")
    port = int(m.group(1))
    try:
        GET_HEALTH, GET_JOURNAL = get("/api/health", port), get("/api/journal", port)
        for _ in range(20):
            request(port, GET_HEALTH)
        rss0, fds0 = usage(bridge.pid)
        print(f"bridge at rest: RSS {rss0} KiB, {fds0} descriptors")

        held, refused = hold(port, 140)
        print(f"loopback, 140 connections held: {len(held)} admitted, {refused} answered 503")
        for s in held:
            s.close()
        held, refused = hold(port, 40, make=lan_socket, host=HOST_ADDR)
        print(f"one LAN address, 40 connections held: {len(held)} admitted, {refused} answered 503")
        for s in held:
            s.close()
        time.sleep(0.5)

        # Slow clients: 160 connections from one LAN address dripping a byte a second, while
        # this machine asks for the journal and the health in a loop.
        drips, refused = hold(port, 160, make=lan_socket, host=HOST_ADDR)
        t0 = time.monotonic()
        served, failed, lat = 0, 0, []
        while drips and time.monotonic() - t0 < 20:
            for s in drips[:]:
                try:
                    s.send(b"X")
                    if s.recv(1) == b"":
                        raise OSError
                except BlockingIOError:
                    pass
                except OSError:
                    drips.remove(s)
                    s.close()
            step = time.monotonic()
            while time.monotonic() - step < 1.0:
                status, took = request(port, GET_JOURNAL, timeout=5)
                served, failed = served + (status == 200), failed + (status != 200)
                lat.append(took)
        lan_after, _ = request(port, get("/manifest.json", port, HOST_ADDR), sock=lan_socket(), host=HOST_ADDR)
        print(f"slow clients: {refused} of 160 refused at once; the rest closed after "
              f"{time.monotonic() - t0:.1f} s ({len(drips)} left); meanwhile loopback {served} served, "
              f"{failed} failed, p50 {pct(lat, .5) * 1e3:.2f} ms, p99 {pct(lat, .99) * 1e3:.2f} ms; "
              f"the LAN address afterwards: {lan_after}")

        # The simulator killed and restarted under load: after its return every request is served.
        stop = threading.Event()
        log = []  # (time, status)

        def load():
            while not stop.is_set():
                status, _ = request(port, GET_HEALTH, timeout=10)
                log.append((time.monotonic(), status))

        loaders = [threading.Thread(target=load) for _ in range(4)]
        for t in loaders:
            t.start()
        time.sleep(1)
        sim.kill()
        sim.wait()
        killed = time.monotonic()
        time.sleep(2)
        sim, _, _ = start_sim(sim_port, sim_udp)
        back = time.monotonic()
        time.sleep(3)
        stop.set()
        for t in loaders:
            t.join()
        first_ok = next((t for t, s in log if t >= back and s == 200), None)
        after = [s for t, s in log if first_ok is not None and t > first_ok]
        during = [s for t, s in log if killed <= t < back]
        print(f"simulator killed for 2 s under 4 loaders: {len(during)} answers meanwhile "
              f"({sum(s == 503 for s in during)} of them 503); first 200 "
              f"{(first_ok - back) * 1e3 if first_ok else float('nan'):.0f} ms after its return; "
              f"after that {len(after)} requests, {sum(s != 200 for s in after)} not 200")

        rss1, fds1 = usage(bridge.pid)
        print(f"bridge after the load: RSS {rss1} KiB, {fds1} descriptors")

        # SIGTERM under load.
        stop.clear()
        loaders = [threading.Thread(target=load) for _ in range(4)]
        for t in loaders:
            t.start()
        held, _ = hold(port, 20)
        time.sleep(1)
        t0 = time.monotonic()
        bridge.send_signal(signal.SIGTERM)
        code = bridge.wait(timeout=30)
        print(f"SIGTERM under load (4 loaders, 20 held connections): exit {code} after "
              f"{(time.monotonic() - t0) * 1e3:.0f} ms")
        stop.set()
        for t in loaders:
            t.join()
        for s in held:
            s.close()
    finally:
        if bridge.poll() is None:
            bridge.kill()
        sim.send_signal(signal.SIGTERM)
        sim.wait(timeout=10)
        drop_namespace()


if __name__ == "__main__":
    main()
