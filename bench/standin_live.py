# The control script's stand-in of Live for the benches: a host playing Live's thread with a
# generic set built on it, and a client of the script's command port. Importing this module puts
# the stand-in's Live modules on the path.
import json
import os
import socket
import sys

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "live-script"))

from bench_home import bench_home, proof  # noqa: E402
import standin  # noqa: E402,F401  (puts the stand-in Live modules on the path)
from standin import host as standin_host  # noqa: E402
from standin.demo_set import generic_description  # noqa: E402
from standin.set_builder import build_song  # noqa: E402


class _Idle(object):
    """What the host serves while the set is being built, before the surface exists."""

    def update_display(self):
        pass

    def disconnect(self):
        pass


def host_with_set(tracks, make_surface, **host_options):
    """A started host holding the generic set of `tracks` tracks and the surface
    make_surface(c_instance) made on Live's thread; host_options go to the host (tick_ms,
    timer, ticking, log)."""
    # The set is built on Live's thread: an earlier host in this process may still own the model.
    host = standin_host.FakeLive(None, **host_options)
    host.start(lambda c: _Idle())
    song = host.call(lambda: build_song(generic_description(tracks)))
    host.song = song
    host.c_instance._song = song
    host.surface = host.call(lambda: make_surface(host.c_instance))
    return host


class CommandClient(object):
    """A client of the script's command port that proves the run's secret first, as the bridge
    does: one JSON request, one reply line."""

    def __init__(self, port, timeout=30.0):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.buf = b""
        home = bench_home()
        challenge = self.request("hello", {"client": "corvalink-bridge", "protocol": 1})["result"]["challenge"]
        proved = self.request("prove", {"proof": proof(home.secret, challenge)})
        if proved.get("status") == "error":
            raise RuntimeError(proved.get("message"))

    def send(self, kind, params):
        self.sock.sendall(json.dumps({"type": kind, "params": params}).encode())

    def reply(self):
        while b"\n" not in self.buf:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise RuntimeError("the script closed the connection")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return json.loads(line)

    def request(self, kind, params):
        self.send(kind, params)
        return self.reply()
