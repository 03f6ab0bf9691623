#!/usr/bin/env python3
"""Static file answers of the bridge next to nginx's, one request per connection.

Starts the simulator and the bridge from a build folder, and nginx (2 worker processes, access
log off) on another loopback port serving the bridge's own web root; then, for each number of
concurrent connections, has wrk GET the same file with `Connection: close` from both, and prints
requests/s, the servers' CPU time per request (utime + stime from /proc, nginx's master and
workers together) and the ratios as a Markdown table. Installs nginx and wrk from Debian when
they are missing. Run by hand; see bench/README.md.
"""
import argparse
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from ready_line import READY_TIMEOUT_S, wait_for_line

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
NGINX_CONF = """\
worker_processes 2;
daemon off;
pid {tmp}/nginx.pid;
error_log {tmp}/error.log warn;
events {{ worker_connections 1024; }}
http {{
    access_log off;
    sendfile on;
    types {{ text/html html; text/css css; application/javascript js; image/png png; image/svg+xml svg; }}
    client_body_temp_path {tmp}/body;
    proxy_temp_path {tmp}/proxy;
    fastcgi_temp_path {tmp}/fastcgi;
    uwsgi_temp_path {tmp}/uwsgi;
    scgi_temp_path {tmp}/scgi;
    server {{
        listen 127.0.0.1:{port};
        root {root};
    }}
}}
"""


def ensure_tools():
    """nginx and wrk from Debian, as root or through sudo, when they are not installed."""
    missing = [pkg for tool, pkg in (("nginx", "nginx-light"), ("wrk", "wrk"))
               if not shutil.which(tool) and not os.path.exists(f"/usr/sbin/{tool}")]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + missing,
                   check=True, env=env, stdout=subprocess.DEVNULL)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port):
    deadline = time.monotonic() + READY_TIMEOUT_S
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"nothing listens on {port}")


def cpu_seconds(pids):
    """utime + stime of the processes (all their threads, the ended ones included)."""
    ticks = 0
    for pid in pids:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks += int(fields[11]) + int(fields[12])  # fields 14 and 15 of proc(5)
    return ticks / CLOCK_TICKS


def children_of(pid):
    kids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                    kids.append(int(entry))
        except OSError:
            pass
    return kids


def run_wrk(port, path, connections, seconds):
    """(requests/s, requests, errors text) of one wrk run with one request per connection."""
    threads = min(connections, 2)
    out = subprocess.run(["wrk", "-t", str(threads), "-c", str(connections), "-d", f"{seconds}s",
                          "-H", "Connection: close", f"http://127.0.0.1:{port}{path}"],
                         check=True, capture_output=True, text=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    requests = int(re.search(r"(\d+) requests in", out).group(1))
    errors = "; ".join(line.strip() for line in out.splitlines() if "errors" in line or "Non-2xx" in line)
    return rate, requests, errors


def measure(port, pids, path, connections, seconds):
    before = cpu_seconds(pids)
    rate, requests, errors = run_wrk(port, path, connections, seconds)
    used = cpu_seconds(pids) - before
    if errors:
        print(f"  port {port}, {connections} connections: {errors}", file=sys.stderr)
    return rate, used / max(requests, 1) * 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="build folder holding bin/corvalink-bridge and bin/corvalink-live-sim")
    parser.add_argument("--path", default="/js/main.js", help="the file both servers send")
    parser.add_argument("--connections", type=int, nargs="+", default=[1, 16, 64])
    parser.add_argument("--seconds", type=int, default=5, help="length of each wrk run")
    parser.add_argument("--rounds", type=int, default=3, help="runs per row, medians reported")
    args = parser.parse_args()
    ensure_tools()
    nginx = shutil.which("nginx") or "/usr/sbin/nginx"
    bin_dir = os.path.join(args.build, "bin")

    tmp = tempfile.TemporaryDirectory()
    procs = []
    try:
        sim = subprocess.Popen([os.path.join(bin_dir, "corvalink-live-sim"), "--port", "0", "--udp-port", "0"],
                               stdout=subprocess.PIPE, text=True)
        procs.append(sim)
        m = wait_for_line(sim, r"ready on 127\.0\.0\.1:(\d+) \(udp (\d+)")
        home = os.path.join(tmp.name, "home")
        os.mkdir(home)
        env = dict(os.environ, HOME=home, CORVALINK_PORT="0", CORVALINK_NO_BONJOUR="1", CORVALINK_NO_MIDI="1",
                   CORVALINK_NO_UDP_PUSH="1", ABLETON_HOST="127.0.0.1", ABLETON_PORT=m.group(1),
                   ABLETON_UDP_PORT=m.group(2))
        bridge = subprocess.Popen([os.path.join(bin_dir, "corvalink-bridge")], stdout=subprocess.PIPE, text=True,
                                  env=env)
        procs.append(bridge)
        ready = wait_for_line(bridge, r" ready on .*http://[^ :]+:(\d+) .*root=(.*)\)$")
        bridge_port, root = int(ready.group(1)), ready.group(2)

        nginx_port = free_port()
        conf = os.path.join(tmp.name, "nginx.conf")
        with open(conf, "w") as f:
            f.write(NGINX_CONF.format(tmp=tmp.name, port=nginx_port, root=root))
        server = subprocess.Popen([nginx, "-p", tmp.name, "-c", conf], stderr=subprocess.DEVNULL)
        procs.append(server)
        wait_for_port(nginx_port)
        nginx_pids = [server.pid] + children_of(server.pid)

        print(f"GET {args.path} with Connection: close; wrk {args.seconds} s per run, median of {args.rounds}; "
              f"web root {root}\n")
        for port in (bridge_port, nginx_port):
            run_wrk(port, args.path, max(args.connections), 1)  # warm-up
        print("| connections | bridge req/s | nginx req/s | bridge / nginx | bridge CPU µs/req | nginx CPU µs/req |")
        print("|---:|---:|---:|---:|---:|---:|")
        for c in args.connections:
            rows = {"bridge": [], "nginx": []}
            for _ in range(args.rounds):
                rows["bridge"].append(measure(bridge_port, [bridge.pid], args.path, c, args.seconds))
                rows["nginx"].append(measure(nginx_port, nginx_pids, args.path, c, args.seconds))
            b_rate = statistics.median(r for r, _ in rows["bridge"])
            n_rate = statistics.median(r for r, _ in rows["nginx"])
            b_cpu = statistics.median(u for _, u in rows["bridge"])
            n_cpu = statistics.median(u for _, u in rows["nginx"])
            print(f"| {c} | {b_rate:,.0f} | {n_rate:,.0f} | {b_rate / n_rate:.2f}× | {b_cpu:.0f} | {n_cpu:.0f} |",
                  flush=True)
    finally:
        for proc in reversed(procs):
            proc.terminate()  # nginx's master ends its workers on SIGTERM
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        tmp.cleanup()


if __name__ == "__main__":
    main()
