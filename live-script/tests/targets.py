# The two programs that answer the control-script protocol, started as processes on loopback
# with system-chosen ports: the simulator (corvalink-live-sim) and the Python control script on
# the stand-in of Live (scripts/live-script-standin.sh). Both print a readiness line naming
# their ports.
import json
import os
import re
import socket
import subprocess
import sys
import threading
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
LIVE_SCRIPT = os.path.join(REPO, "live-script")
if LIVE_SCRIPT not in sys.path:
    sys.path.insert(0, LIVE_SCRIPT)

import standin  # noqa: E402,F401  (the stand-in Live modules, for the script's command table)
from Corvalink.commands import command_table  # noqa: E402

SIM = "sim"
SCRIPT = "script"

STARTUP_SECONDS = 60.0  # generous: the test machine may be busy
REPLY_SECONDS = 20.0
_READY = re.compile(r"ready on 127\.0\.0\.1:(\d+) \(udp (\d+)")


def sim_binary():
    build = os.environ.get("CORVALINK_BUILD_DIR", os.path.join(REPO, "build"))
    return os.path.join(build, "bin", "corvalink-live-sim")


def unavailable(target):
    """Why `target` cannot run here, or None."""
    if target == SIM and not os.access(sim_binary(), os.X_OK):
        return "corvalink-live-sim is not built at " + sim_binary()
    return None


def script_commands():
    return frozenset(command_table())


class Connection(object):
    """One command connection: requests out, newline-ended replies in."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=REPLY_SECONDS)
        self._buf = b""

    def close(self):
        self.sock.close()

    def send_raw(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else data.encode("utf-8"))

    def read_reply(self, timeout=REPLY_SECONDS):
        """The next reply as parsed JSON, or None when none arrives in time (or the peer closed)."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self._buf:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                return None
            if not chunk:
                return None
            self._buf += chunk
        line, self._buf = self._buf.split(b"\n", 1)
        return json.loads(line.decode("utf-8"))

    def request(self, kind, params=None):
        self.send_raw(json.dumps({"type": kind, "params": params if params is not None else {}}))
        return self.read_reply()

    def closed_by_peer(self, timeout=REPLY_SECONDS):
        """True when the peer closes without sending anything more."""
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(1) == b""
        except socket.timeout:
            return False


class Target(object):
    """A started process answering the protocol; stop() ends it."""

    def __init__(self, kind, extra_args=()):
        self.kind = kind
        if kind == SIM:
            argv = [sim_binary(), "--port", "0", "--udp-port", "0"]
        else:
            # Nothing pushed: a bridge running on this machine must not hear the tests' sets.
            argv = ["bash", os.path.join(REPO, "scripts", "live-script-standin.sh"), "--port", "0", "--udp-port", "0",
                    "--no-push"]
        self._proc = subprocess.Popen(argv + list(extra_args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      universal_newlines=True)
        self._stderr = []
        threading.Thread(target=self._drain_stderr, daemon=True).start()
        self.port, self.udp_port = self._wait_ready()
        self._conn = Connection(self.port)

    def _drain_stderr(self):
        for line in self._proc.stderr:
            self._stderr.append(line)

    def _wait_ready(self):
        box = {}

        def read():
            for line in self._proc.stdout:
                m = _READY.search(line)
                if m:
                    box["ports"] = int(m.group(1)), int(m.group(2))
                    return

        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        reader.join(STARTUP_SECONDS)
        if "ports" not in box:
            self._proc.kill()
            raise RuntimeError("%s did not become ready: %s" % (self.kind, "".join(self._stderr)[-2000:]))
        return box["ports"]

    def running(self):
        return self._proc.poll() is None

    def request(self, kind, params=None):
        """The whole reply on the target's own kept connection."""
        reply = self._conn.request(kind, params)
        if reply is None:
            raise AssertionError("%s gave no reply to %s" % (self.kind, kind))
        return reply

    def result(self, kind, params=None):
        reply = self.request(kind, params)
        if reply.get("status") != "success":
            raise AssertionError("%s %s failed: %s" % (self.kind, kind, reply))
        return reply["result"]

    def connect(self):
        return Connection(self.port)

    def stop(self):
        self._conn.close()
        self._proc.terminate()
        try:
            code = self._proc.wait(20)
        except subprocess.TimeoutExpired:
            self._proc.kill()
            code = self._proc.wait()
        self._proc.stdout.close()
        self._proc.stderr.close()
        return code
