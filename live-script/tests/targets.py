# The two programs that answer the control-script protocol, started as processes on loopback
# with system-chosen ports: the simulator (corvalink-live-sim) and the Python control script on
# the stand-in of Live (scripts/live-script-standin.sh). Both print a readiness line naming
# their ports. Both serve only a client that proves it holds the bridge's secret: each starts
# with HOME in a temporary folder holding one, and the clients here prove with it first.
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
from tests.bridge_secret import proof, shared_home  # noqa: E402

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


class OnTarget(object):
    """A test case run against TARGET, skipped with the reason when it cannot run here."""

    TARGET = None

    def setUp(self):
        why = unavailable(self.TARGET)
        if why:
            self.skipTest(why)


def script_commands():
    return frozenset(command_table())


class Connection(object):
    """One command connection: requests out, newline-ended replies in."""

    def __init__(self, port, receive_buffer=None):
        """receive_buffer: the socket's SO_RCVBUF in bytes, set before it connects."""
        if receive_buffer is None:
            self.sock = socket.create_connection(("127.0.0.1", port), timeout=REPLY_SECONDS)
        else:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
            self.sock.settimeout(REPLY_SECONDS)
            self.sock.connect(("127.0.0.1", port))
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

    def handshake(self, secret, tick=None):
        """Hello, then the proof of secret, as the bridge opens its connection; returns the
        prove's reply. tick() is called after each request where the test drives the ticks."""
        challenge = self._exchange("hello", {"client": "corvalink-bridge", "protocol": 1}, tick)
        if challenge.get("status") != "success":
            raise AssertionError("hello refused: %s" % challenge)
        reply = self._exchange("prove", {"proof": proof(secret, challenge["result"]["challenge"])}, tick)
        if reply.get("status") != "success":
            raise AssertionError("proof refused: %s" % reply)
        return reply

    def _exchange(self, kind, params, tick):
        self.send_raw(json.dumps({"type": kind, "params": params}))
        if tick is not None:
            tick()
        reply = self.read_reply()
        if reply is None:
            raise AssertionError("no reply to %s" % kind)
        return reply

    def closed_by_peer(self, timeout=REPLY_SECONDS):
        """True when the peer closes without sending anything more."""
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(1) == b""
        except socket.timeout:
            return False


def proven(port, secret, tick=None, receive_buffer=None):
    """A connection to port that has proved it holds secret."""
    conn = Connection(port, receive_buffer)
    try:
        conn.handshake(secret, tick)
    except BaseException:
        conn.close()
        raise
    return conn


class Target(object):
    """A started process answering the protocol, with home (a SecretHome; by default one shared
    by the run) as its HOME; stop() ends it."""

    def __init__(self, kind, extra_args=(), home=None):
        self.kind = kind
        self.home = home if home is not None else shared_home()
        if kind == SIM:
            argv = [sim_binary(), "--port", "0", "--udp-port", "0"]
        else:
            # Nothing pushed: a bridge running on this machine must not hear the tests' sets.
            argv = ["bash", os.path.join(REPO, "scripts", "live-script-standin.sh"), "--port", "0", "--udp-port", "0",
                    "--no-push"]
        self._proc = subprocess.Popen(argv + list(extra_args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      universal_newlines=True, env=self.home.environ())
        self._stderr = []
        threading.Thread(target=self._drain_stderr, daemon=True).start()
        self.port, self.udp_port = self._wait_ready()
        self._conn = None  # proven at the first request, so a target never asked anything keeps none open

    def _drain_stderr(self):
        for line in self._proc.stderr:
            self._stderr.append(line)

    def stderr(self):
        """What the process wrote to its standard error so far (the script's log, on the stand-in)."""
        return "".join(self._stderr)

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
        if self._conn is None:
            self._conn = self.connect()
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
        """A connection that has proved the home's secret."""
        return proven(self.port, self.home.secret)

    def connect_unproven(self):
        return Connection(self.port)

    def stop(self):
        if self._conn is not None:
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
