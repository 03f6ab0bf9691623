# The smooth device (live-script/device/) against what the real bridge sends: the bridge runs as
# a process on loopback against the simulator with the device in its set, a WebSocket client
# moves faders, and a UDP socket of the test takes the datagrams. Each datagram then goes to the
# device's Node script, run under the real node with a stand-in of Max's 'max-api', and what
# comes out of its outlet goes through the patch, played by a small interpreter of the few Max
# objects it uses, on a stand-in Live set; the set must end up as the control script leaves it
# for the same command with the same numbers. The script alone: it hears this machine only
# (a host of the LAN in a network namespace of the test's own is never heard), it drops whatever
# is not one of the bridge's moves, and it says in words when its port is taken. The port the
# patch gives the script must be the bridge's default, read from /api/diag of a bridge started
# without a UDP port.
import base64
import json
import os
import re
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest

from tests import targets
from tests.bridge_secret import SecretHome
from tests.device_script import PATCH, DeviceScript, node_binary, node_script_box, script_arguments
from tests.lan_namespace import LanNamespace
from standin.demo_set import demo_description
from standin.host import FakeLive
from standin.set_builder import build_song
from Corvalink.dispatcher import Dispatcher

DEADLINE = 20.0  # generous: the machine may be busy


def bridge_binary():
    build = os.environ.get("CORVALINK_BUILD_DIR", os.path.join(targets.REPO, "build"))
    return os.path.join(build, "bin", "corvalink-bridge")


class Bridge(object):
    """corvalink-bridge as a process with a system-chosen HTTP port and HOME in home (a
    SecretHome, shared with the Live it talks to so that it can prove its secret), by default
    a folder of its own."""

    def __init__(self, env, home=None):
        self._home = home if home is not None else SecretHome(with_secret=False)
        self._own_home = home is None
        full = dict(self._home.environ(), CORVALINK_PORT="0", CORVALINK_NO_BONJOUR="1",
                    CORVALINK_NO_MIDI="1", CORVALINK_NO_UDP_PUSH="1")
        full.pop("ABLETON_UDP_PORT", None)
        full.update(env)
        self._proc = subprocess.Popen([bridge_binary()], env=full, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, universal_newlines=True)
        box = {}

        def read():
            for line in self._proc.stdout:
                m = re.search(r" ready on .*http://[^ :]+:(\d+)", line)
                if m:
                    box["port"] = int(m.group(1))
                    break
            for _ in self._proc.stdout:  # keep the pipe drained
                pass

        threading.Thread(target=read, daemon=True).start()
        deadline = time.monotonic() + DEADLINE
        while "port" not in box and time.monotonic() < deadline and self._proc.poll() is None:
            time.sleep(0.02)
        if "port" not in box:
            self.stop()
            raise RuntimeError("the bridge did not get ready")
        self.port = box["port"]

    def get(self, path):
        with socket.create_connection(("127.0.0.1", self.port), timeout=DEADLINE) as s:
            s.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" % path).encode())
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        return json.loads(data.split(b"\r\n\r\n", 1)[1].decode("utf-8"))

    def websocket(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=DEADLINE)
        key = base64.b64encode(os.urandom(16)).decode()
        s.sendall(("GET /ws?cid=device-test HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n" % key).encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += s.recv(1)
        assert head.startswith(b"HTTP/1.1 101"), head
        return s

    def stop(self):
        if self._proc.poll() is None:
            self._proc.terminate()
            try:
                self._proc.wait(DEADLINE)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()
        self._proc.stdout.close()
        if self._own_home:
            self._home.remove()


def send_text(ws, obj):
    payload = json.dumps(obj).encode()
    mask = os.urandom(4)
    masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
    ws.sendall(bytes([0x81, 0x80 | len(payload)]) + mask + masked)


# --- A player for the patch: the Max objects it uses, message by message ------------------

def _atom(word):
    for kind in (int, float):
        try:
            return kind(word)
        except ValueError:
            pass
    return word


class PatchPlayer(object):
    """Plays a patcher's boxes and lines on a stand-in song. Messages are lists of atoms; an
    outlet feeding several inlets fires them right to left, as Max does."""

    def __init__(self, patcher, song):
        self.song = song
        self.boxes = {b["box"]["id"]: b["box"] for b in patcher["boxes"]}
        self.wires = {}
        for line in patcher["lines"]:
            src, outlet = line["patchline"]["source"]
            self.wires.setdefault((src, outlet), []).append(tuple(line["patchline"]["destination"]))
        for dests in self.wires.values():
            dests.sort(key=lambda d: -self.boxes[d[0]]["patching_rect"][0])
        self.state = {}
        self.objects = {0: None}

    def receive(self, message):
        """One message out of [node.script]'s left outlet, as the device's script sends it."""
        box = next(b for b in self.boxes.values() if b.get("text", "").startswith("node.script "))
        self._out(box["id"], 0, list(message))

    def _out(self, box_id, outlet, message):
        for dest, inlet in self.wires.get((box_id, outlet), []):
            self._in(dest, inlet, message)

    def _resolve(self, words):
        if words[:1] != ["live_set"]:
            return None
        obj = self.song
        for word in words[1:]:
            if isinstance(word, int):
                if not 0 <= word < len(obj):
                    return None
                obj = obj[word]
            elif not hasattr(type(obj), word):
                return None
            else:
                obj = getattr(obj, word)
        return obj

    def _in(self, box_id, inlet, msg):
        box = self.boxes[box_id]
        words = [_atom(w) for w in box["text"].split()]
        state = self.state.setdefault(box_id, {})
        if box["maxclass"] == "message":
            text = re.sub(r"\$(\d)", lambda m: str(msg[int(m.group(1)) - 1]), box["text"])
            return self._out(box_id, 0, [_atom(w) for w in text.split()])
        name, args = words[0], words[1:]
        if name == "deferlow":
            self._out(box_id, 0, msg)
        elif name == "route":
            hit = [i for i, sel in enumerate(args) if msg[:1] == [sel]]
            self._out(box_id, hit[0], msg[1:]) if hit else self._out(box_id, len(args), msg)
        elif name == "sel":
            self._out(box_id, 0, ["bang"]) if msg[:1] == args[:1] else self._out(box_id, 1, msg)
        elif name == "unpack":  # "0." makes a float, "0" an int; right to left
            for i in reversed(range(min(len(args), len(msg)))):
                self._out(box_id, i, [float(msg[i]) if isinstance(args[i], float) else int(msg[i])])
        elif name == "t":  # the same input through every outlet, right to left
            for i in reversed(range(len(args))):
                self._out(box_id, i, ["bang"] if args[i] == "b" else [{"i": int, "f": float}[args[i]](msg[0])])
        elif name == "pack":
            values = state.setdefault("values", list(args))
            values[inlet] = msg[0]
            if inlet == 0:
                self._out(box_id, 0, list(values))
        elif name == "clip":
            self._out(box_id, 0, [min(max(msg[0], args[0]), args[1])])
        elif name == "f":
            if msg != ["bang"]:
                state["value"] = float(msg[0])
            if inlet == 0:
                self._out(box_id, 0, [state.get("value", 0.0)])
        elif name == "prepend":
            self._out(box_id, 0, args + msg)
        elif name == "live.path" and msg[:1] == ["goto"]:
            target = self._resolve(msg[1:])
            ident = 0
            if target is not None:
                ident = len(self.objects)
                self.objects[ident] = target
            self._out(box_id, 0, ["id", ident])
        elif name == "live.object":
            if inlet == 1 and msg[:1] == ["id"]:
                state["object"] = self.objects.get(msg[1])
            elif msg[:1] == ["set"] and state.get("object") is not None:
                setattr(state["object"], msg[1], msg[2])
        else:
            raise AssertionError("the player does not know %s" % box["text"])


class _NoSurface(object):
    def update_display(self):
        pass

    def disconnect(self):
        pass


def mixer_state(song):
    return [(t.mixer_device.volume.value, t.mixer_device.panning.value,
             [s.value for s in t.mixer_device.sends]) for t in song.tracks]


# The control-script command with the same effect as each datagram, as the bridge would send it
# on its command channel: (command, names of the datagram's numbers).
SAME_AS_COMMAND = {
    "/vol": ("set_track_volume", ["track_index", "volume"]),
    "/pan": ("set_track_pan", ["track_index", "pan"]),
    "/send": ("set_track_send", ["track_index", "send_index", "value"]),
}

# WebSocket moves (while the device is in the set): one datagram each.
MOVES = [
    {"t": "vol", "i": 2, "v": 0.42},
    {"t": "vol", "i": 0, "v": 1.7},     # above the range: clamped
    {"t": "pan", "i": 1, "v": -0.6},
    {"t": "pan", "i": 3, "v": -4.0},    # below the range: clamped
    {"t": "send", "i": 1, "s": 1, "v": 0.33},
    {"t": "send", "i": 0, "s": 9, "v": 0.5},   # no such send: nothing changes
    {"t": "vol", "i": 40, "v": 0.5},    # no such track: nothing changes
]


@unittest.skipUnless(os.access(bridge_binary(), os.X_OK), "corvalink-bridge is not built")
@unittest.skipIf(targets.unavailable(targets.SIM), "corvalink-live-sim is not built")
class DevicePatchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(PATCH) as f:
            cls.patcher = json.load(f)["patcher"]
        cls.datagrams = cls._datagrams_from_bridge()

    @classmethod
    def _datagrams_from_bridge(cls):
        home = SecretHome()
        sim = targets.Target(targets.SIM, ["--smooth-device", "--smooth-track", "1"], home=home)
        sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sink.bind(("127.0.0.1", 0))
        sink.settimeout(DEADLINE)
        bridge = Bridge({"ABLETON_HOST": "127.0.0.1", "ABLETON_PORT": str(sim.port),
                         "ABLETON_UDP_PORT": str(sink.getsockname()[1])}, home)
        try:
            bridge.get("/api/state")  # the snapshot finds the device and turns smooth moves on
            ws = bridge.websocket()
            got = []
            for move in MOVES:
                send_text(ws, move)
                got.append(sink.recv(2048))
            ws.close()
            return got
        finally:
            bridge.stop()
            sink.close()
            sim.stop()
            home.remove()

    def test_committed_patch_is_what_make_patch_writes(self):
        sys.path.insert(0, os.path.dirname(PATCH))
        import make_patch

        self.assertEqual(make_patch.build()["patcher"], self.patcher, "run live-script/device/make_patch.py")

    def test_listens_on_the_bridges_default_port(self):
        bridge = Bridge({"ABLETON_PORT": "9"})
        try:
            rows = {row["id"]: row for row in bridge.get("/api/diag")["links"]}
        finally:
            bridge.stop()
        self.assertEqual(script_arguments(node_script_box(self.patcher)), [rows["udp"]["detail"].replace("port ", "")])

    @unittest.skipUnless(node_binary(), "node is not installed")
    def test_each_datagram_moves_the_set_as_the_command_does(self):
        script = DeviceScript(["0"])
        try:
            _, port = script.wait_listening(DEADLINE)
            messages = []
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
                for datagram in self.datagrams:
                    sender.sendto(datagram, ("127.0.0.1", port))
                    messages.append(script.next_outlet(DEADLINE))
        finally:
            script.stop()
        for move, message in zip(MOVES, messages):
            with self.subTest(move=move):
                address, args = message[0], message[1:]
                command, names = SAME_AS_COMMAND[address]
                self.assertEqual(len(args), len(names))
                host = FakeLive(None, ticking=False)
                host.start(lambda c: _NoSurface())
                try:
                    by_patch, by_script = host.call(lambda: (build_song(demo_description()),
                                                             build_song(demo_description())))
                    before = host.call(lambda: mixer_state(by_patch))
                    host.call(lambda: PatchPlayer(self.patcher, by_patch).receive(message))
                    after_patch = host.call(lambda: mixer_state(by_patch))
                    dispatcher = Dispatcher(lambda: by_script, lambda m: None)
                    host.call(lambda: dispatcher.handle({"type": command, "params": dict(zip(names, args))}))
                    after_script = host.call(lambda: mixer_state(by_script))
                finally:
                    host.stop()
                self.assertEqual(after_patch, after_script)
                if move["i"] < 4 and move.get("s", 0) < 2:
                    self.assertNotEqual(after_patch, before)


# --- The device's script on its own -------------------------------------------------------

FLOAT32_MAX = struct.unpack(">f", b"\x7f\x7f\xff\xff")[0]


def f32(value):
    """value as a 32-bit float gives it back."""
    return struct.unpack(">f", struct.pack(">f", value))[0]


def osc(address, tags, *values):
    """One OSC 1.0 message: padded address, padded type tags, 4-byte big-endian arguments."""
    def padded(text):
        raw = text.encode("latin1") + b"\0"
        return raw + b"\0" * (-len(raw) % 4)

    body = b"".join(struct.pack(">i" if tag == "i" else ">f", v) for tag, v in zip(tags, values))
    return padded(address) + padded("," + tags) + body


def udp_sockets_of(pid):
    """[(address, port)] of the IPv4 and IPv6 UDP sockets process pid holds, from /proc; None
    where /proc cannot tell."""
    try:
        inodes = set()
        for fd in os.listdir("/proc/%d/fd" % pid):
            try:
                m = re.match(r"socket:\[(\d+)\]$", os.readlink("/proc/%d/fd/%s" % (pid, fd)))
            except OSError:  # closed since the listing
                continue
            if m:
                inodes.add(m.group(1))
        found = []
        for table in ("udp", "udp6"):
            with open("/proc/%d/net/%s" % (pid, table)) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if fields[9] in inodes:
                        address, port = fields[1].split(":")
                        raw = bytes.fromhex(address)
                        # /proc writes each 32-bit word of the address in the host's byte order
                        words = [raw[i:i + 4][::-1] if sys.byteorder == "little" else raw[i:i + 4]
                                 for i in range(0, len(raw), 4)]
                        family = socket.AF_INET if table == "udp" else socket.AF_INET6
                        found.append((socket.inet_ntop(family, b"".join(words)), int(port, 16)))
        return found
    except OSError:
        return None


MARKER = (osc("/vol", "if", 7, 0.25), ["/vol", 7, 0.25])  # heard after each datagram that must not be

# (datagram, the message out of the outlet, why)
HEARD = [
    (b"/vol\0\0\0\0,if\0\x00\x00\x00\x03\x3f\x00\x00\x00", ["/vol", 3, 0.5], "the bridge's own bytes for vol 3 0.5"),
    (osc("/vol", "if", 2, 0.85), ["/vol", 2, f32(0.85)], "a volume: the value as the 32-bit float sent"),
    (osc("/pan", "if", 0, -1.0), ["/pan", 0, -1.0], "a pan at its lower bound keeps its sign"),
    (osc("/send", "iif", 3, 1, 0.5), ["/send", 3, 1, 0.5], "a send: track, send, then the value"),
    (osc("/vol", "if", -1, 0.5), ["/vol", -1, 0.5], "an index is two's complement (the patch then finds no track)"),
    (osc("/vol", "if", 0, float("inf")), ["/vol", 0, FLOAT32_MAX],
     "an infinite value (a huge one from a phone) becomes the largest float, which the patch clips"),
]

# (datagram, why it is no move of the bridge's)
DROPPED = [
    (b"", "empty"),
    (b"POST / HTTP/1.1\r\nHost: 127.0.0.1:9878\r\n\r\n", "text, not OSC"),
    (osc("/vol", "if", 2, 0.5)[:-4], "the value cut off"),
    (osc("/vol", "if", 2, 0.5) + b"\0\0\0\0", "bytes past the last argument"),
    (osc("/vol", "i", 2), "a volume without its value: [unpack] would send a stale one"),
    (osc("/vol", "ifi", 2, 0.5, 1), "one argument too many"),
    (osc("/vol", "ff", 2.0, 0.5), "a float where the track index goes"),
    (osc("/send", "if", 2, 0.5), "a send without its send index"),
    (osc("/mute", "if", 2, 1.0), "an address the patch does not know"),
    (osc("vol", "if", 2, 0.5), "an address without its slash"),
    (osc("/vol", "if", 2, float("nan")), "NaN is no value to set"),
    (b"/vol\0\0\0\0if\0\0" + struct.pack(">if", 2, 0.5), "type tags without their comma"),
    (b"/vol\0\0\0\x01,if\0" + struct.pack(">if", 2, 0.5), "padding that is not NUL"),
    (b"#bundle\0" + b"\0" * 7 + b"\x01" + struct.pack(">i", 20) + osc("/vol", "if", 2, 0.5),
     "a bundle: the bridge sends bare messages"),
]


@unittest.skipUnless(node_binary(), "node is not installed")
class DeviceScriptTest(unittest.TestCase):
    def setUp(self):
        self.script = DeviceScript(["0"])
        self.address, self.port = self.script.wait_listening(DEADLINE)
        self.sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

    def tearDown(self):
        self.sender.close()
        self.script.stop()

    def send(self, datagram):
        self.sender.sendto(datagram, ("127.0.0.1", self.port))

    def test_moves_from_this_machine_come_out_as_max_messages(self):
        for datagram, message, why in HEARD:
            with self.subTest(why):
                self.send(datagram)
                self.assertEqual(self.script.next_outlet(DEADLINE), message)

    def test_anything_but_a_move_comes_out_as_nothing(self):
        for datagram, why in DROPPED:
            with self.subTest(why):
                self.send(datagram)
                self.send(MARKER[0])  # the socket keeps the order: had the first come out, it would come first
                self.assertEqual(self.script.next_outlet(DEADLINE), MARKER[1])

    def test_listens_on_this_machine_only(self):
        self.assertEqual(self.address, "127.0.0.1")
        with self.subTest("the socket the system holds for the script"):
            sockets = udp_sockets_of(self.script.pid)
            if sockets is None:
                self.skipTest("no /proc to read the script's sockets from")
            self.assertEqual(sockets, [("127.0.0.1", self.port)])
        with self.subTest("a move from a host of the LAN, to this machine's address on that LAN"):
            lan, why_not = LanNamespace.create()
            if lan is None:
                self.skipTest(why_not)
            try:
                with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
                    probe.bind((lan.host_address, 0))
                    probe.settimeout(DEADLINE)
                    lan.send_from_inside(osc("/vol", "if", 5, 0.9), lan.host_address, self.port)
                    # Behind the move on the same path: once the probe has it, the move was delivered or dropped.
                    lan.send_from_inside(b"probe", lan.host_address, probe.getsockname()[1])
                    self.assertEqual(probe.recv(64), b"probe")
            finally:
                lan.remove()
            self.send(MARKER[0])
            self.assertEqual(self.script.next_outlet(DEADLINE), MARKER[1])


@unittest.skipUnless(node_binary(), "node is not installed")
class DeviceScriptStartTest(unittest.TestCase):
    def test_a_port_in_use_is_said_then_taken_once_free(self):
        holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        holder.bind(("127.0.0.1", 0))
        port = holder.getsockname()[1]
        script = DeviceScript([str(port)])
        try:
            said = script.next_post(DEADLINE)
            self.assertEqual(said["level"], "error")
            self.assertIn("UDP port %d on 127.0.0.1 is in use" % port, said["post"])
            holder.close()
            self.assertEqual(script.wait_listening(DEADLINE), ("127.0.0.1", port))
        finally:
            holder.close()
            script.stop()

    def test_an_argument_that_is_no_port_is_said(self):
        for args, why in [([], "no argument"), (["port"], "a word"), (["65536"], "past the last port"),
                          (["-1"], "negative")]:
            with self.subTest(why):
                script = DeviceScript(args)
                try:
                    said = script.next_post(DEADLINE)
                    self.assertEqual(said["level"], "error")
                    self.assertIn("where a UDP port (0 to 65535) belongs", said["post"])
                    self.assertTrue(script.ended(DEADLINE), "the script listens on nothing and ends")
                finally:
                    script.stop()


if __name__ == "__main__":
    unittest.main()
