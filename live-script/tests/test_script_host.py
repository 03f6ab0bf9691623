# The control script inside the stand-in host, in this process: the tick rule (every request
# waiting at a tick is carried out and answered in that tick, in order), replies too large for
# one tick, clients that leave before their tick, the connection and request limits, Live's fast
# timer and the fallback without it, no thread of the script's own, the thread rule of Live's
# object model, and the script's documented caps.
import json
import os
import socket
import threading
import time
import unittest
from unittest import mock

from tests.bridge_secret import SecretHome
from tests.targets import Connection, proven
import Corvalink
from Corvalink import limits
from Corvalink.surface import CorvalinkSurface
from Live import Application, Base, _base
from Live.Browser import SAMPLE, Browser, BrowserItem
from standin.demo_set import demo_description
from standin.host import FakeLive
from standin.set_builder import build_song

MAX_TICKS = 400  # ticks a test gives a large reply before it calls the script stuck


def eventually(condition, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.01)
    return condition()


def request_bytes(kind, **params):
    return json.dumps({"type": kind, "params": params}).encode("utf-8")


class StandIn(unittest.TestCase):
    """Starts the demo set on a stand-in host with the surface on a free port, pushing its state to
    a socket of the test that nobody reads (never to the bridge's port), with HOME in a temporary
    folder holding the bridge's secret."""

    def setUp(self):
        self.home = SecretHome()
        self.addCleanup(self.home.remove)
        environ = mock.patch.dict(os.environ, self.home.environ())
        environ.start()
        self.addCleanup(environ.stop)
        self.paused = False

    def sink_port(self):
        sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(sink.close)
        sink.bind(("127.0.0.1", 0))
        return sink.getsockname()[1]

    def start(self, factory=None, **host_options):
        if factory is None:
            push_port = self.sink_port()
            factory = lambda c: CorvalinkSurface(c, port=0, push_port=push_port)  # noqa: E731
        self.log = []
        _base.set_owner_thread(None)  # the set is built here, off Live's thread, whatever ran before
        self.addCleanup(_base.set_owner_thread, None)
        self.host = FakeLive(build_song(demo_description()), log=self.log.append, **host_options)
        self.addCleanup(self.host.stop)
        self.paused = not host_options.get("ticking", True)
        self.surface = self.host.start(factory)
        return self.host

    def connect(self, receive_buffer=None, tick=None):
        """A connection that has proved the secret, as the bridge's; while the test gives the
        ticks, each step of the proof is given tick() (by default a display tick)."""
        if tick is None and self.paused:
            tick = self.host.tick
        conn = proven(self.surface.port, self.home.secret, tick, receive_buffer)
        self.addCleanup(conn.close)
        return conn


class ScriptOnStandIn(StandIn):
    """Display ticks and timer paused: the script runs only at the ticks the test gives."""

    def setUp(self):
        StandIn.setUp(self)
        self.start(ticking=False)

    def send(self, conn, kind, params):
        conn.send_raw(request_bytes(kind, **params))

    def answer(self, conn):
        """Ticks until conn's next reply is complete (a large one takes several ticks)."""
        for _ in range(MAX_TICKS):
            self.host.tick()
            reply = conn.read_reply(timeout=0.05)
            if reply is not None:
                return reply
        self.fail("no reply after %d ticks" % MAX_TICKS)

    def request(self, conn, kind, params):
        self.send(conn, kind, params)
        return self.answer(conn)

    def test_every_command_waiting_at_a_tick_is_answered_in_that_tick(self):
        volumes = (0.1, 0.2, 0.3, 0.4, 0.5, 0.6)
        conns = [self.connect() for _ in volumes]
        for i, (conn, volume) in enumerate(zip(conns, volumes)):
            self.send(conn, "set_track_volume", {"track_index": i % 5, "volume": volume})
        self.assertIsNone(conns[0].read_reply(timeout=0.2), "nothing is answered between ticks")
        ticks = self.host.ticks
        self.host.tick()
        replies = [conn.read_reply() for conn in conns]
        self.assertEqual(self.host.ticks, ticks + 1, "no other tick ran")
        self.assertEqual([r["status"] for r in replies], ["success"] * len(conns))
        self.assertEqual(replies[5]["result"]["volume"], 0.6)

    def test_requests_sent_together_are_answered_in_order_in_one_tick(self):
        # (request, member of the result, value) or, for a refusal, (request, None, message start)
        rows = (
            (request_bytes("get_track_info", track_index=1), "name", "Bass"),
            (b"hello", None, "Invalid request: expected a JSON object"),
            (request_bytes("set_track_mute", track_index=2, mute=True), "mute", True),
            (request_bytes("get_track_info", track_index=2), "mute", True),  # sees the mute before it
            (b'{"type":"get_session_info",}', None, "Invalid JSON request: "),
            (b"[1,2]", None, "Request must be a JSON object"),
            (request_bytes("launch_rockets"), None, "Unknown command: launch_rockets"),
            (request_bytes("get_track_info", track_index=9), None, "Track index 9 out of range"),
            (request_bytes("get_track_info", track_index=4), "name", "Vocals"),
            (request_bytes("get_session_info"), "track_count", 5),
        )
        conn = self.connect()
        conn.send_raw(b"".join(data for data, _, _ in rows))
        ticks = self.host.ticks
        self.host.tick()
        replies = [conn.read_reply() for _ in rows]
        self.assertEqual(self.host.ticks, ticks + 1, "all ten in one tick")
        self.assertIsNone(conn.read_reply(timeout=0.2), "one reply each")
        for (data, member, expected), reply in zip(rows, replies):
            with self.subTest(data[:40]):
                if member is None:
                    self.assertEqual(reply["status"], "error", reply)
                    self.assertTrue(reply["message"].startswith(expected), reply["message"])
                else:
                    self.assertEqual(reply["result"][member], expected)

    def test_a_reply_too_large_for_one_tick_is_finished_later_while_others_are_served(self):
        notes = [[36 + i % 48, i * 0.25, 0.25, 100] for i in range(limits.MAX_NOTES)]
        setter = self.connect()
        self.assertEqual(self.request(setter, "set_clip_notes", {"track_index": 0, "clip_index": 0, "notes": notes})
                         ["status"], "success")
        # A client that asks for about 10 MB of notes and reads nothing yet; a small receive
        # window keeps the kernel from taking it all.
        big = self.connect(receive_buffer=64 * 1024).sock
        asked = 8
        big.sendall(request_bytes("get_clip_notes", track_index=0, clip_index=0) * asked)
        other = self.connect()
        received, ticks_to_finish = bytearray(), 0
        while received.count(b"\n") < asked:
            self.assertLess(ticks_to_finish, MAX_TICKS, "the large replies never finished")
            ticks = self.host.ticks
            self.send(other, "get_track_info", {"track_index": ticks_to_finish % 5})
            self.host.tick()
            ticks_to_finish += 1
            self.assertEqual(other.read_reply()["status"], "success", "the other client waits no tick")
            self.assertEqual(self.host.ticks, ticks + 1)
            if ticks_to_finish == 1:
                unsent = max(c.unsent() for c in self.surface._server._connections)
            if ticks_to_finish > 2:  # the big client starts reading only now
                big.settimeout(0.05)
                try:
                    while True:
                        chunk = big.recv(1 << 20)
                        if not chunk:
                            break
                        received += chunk
                except socket.timeout:
                    pass
        self.assertGreater(ticks_to_finish, 3, "the replies took several ticks")
        lines = bytes(received).split(b"\n")[:asked]
        self.assertEqual([len(json.loads(line)["result"]["notes"]) for line in lines], [limits.MAX_NOTES] * asked)
        self.assertLessEqual(unsent, limits.MAX_PENDING_OUTPUT + len(lines[0]) + 1,
                             "answering stops once the unsent replies pass the limit")

    def test_a_client_gone_before_its_tick_leaves_the_script_serving(self):
        gone = self.connect()
        self.send(gone, "set_track_mute", {"track_index": 2, "mute": True})
        gone.close()
        self.host.tick()  # the reply goes nowhere
        self.assertTrue(self.host.call(lambda: self.host.song.tracks[2].mute))
        conn = self.connect()
        self.send(conn, "get_session_info", {})
        self.host.tick()
        self.assertEqual(conn.read_reply()["result"]["track_count"], 5)

    def test_a_proof_past_the_proven_limit_is_refused_in_words_and_logged(self):
        conns = [self.connect() for _ in range(limits.MAX_PROVEN)]
        extra = Connection(self.surface.port)
        self.addCleanup(extra.close)
        with self.assertRaises(AssertionError) as refused:
            extra.handshake(self.home.secret, self.host.tick)
        self.assertIn("Corvalink control script: 31 bridges already connected; connection closed",
                      str(refused.exception))
        self.host.tick()
        self.assertTrue(extra.closed_by_peer())
        self.assertIn("(CorvalinkSurface) refused a bridge: 31 bridges are already connected", self.log)
        self.send(conns[-1], "get_session_info", {})
        self.host.tick()
        self.assertEqual(conns[-1].read_reply()["status"], "success", "those already in are served")
        conns[0].close()
        self.host.tick()
        self.assertEqual(self.request(self.connect(), "get_session_info", {})["status"], "success",
                         "a place that frees is taken")

    def test_a_request_too_large_is_refused_then_closed(self):
        conn = self.connect()
        self.host.set_ticking(True)  # the script reads while the client writes
        conn.send_raw(b'{"params":{"name":"' + b"x" * (limits.MAX_REQUEST_BYTES - 18))
        self.assertEqual(conn.read_reply(), {"status": "error", "message": "Request too large"})
        self.assertTrue(conn.closed_by_peer())
        self.assertEqual(self.connect().request("get_session_info")["status"], "success")

    def test_live_raises_when_the_set_is_touched_off_its_thread(self):
        # The rule the tests rely on: had the script read the set off Live's thread, every
        # command above would have come back as an error.
        with self.assertRaises(RuntimeError):
            self.host.song.tempo

    def test_notes_are_capped_both_ways_of_the_limit(self):
        conn = self.connect()
        notes = [[36 + i % 48, i * 0.25, 0.25, 100] for i in range(limits.MAX_NOTES)]
        at_cap = self.request(conn, "set_clip_notes", {"track_index": 0, "clip_index": 0, "notes": notes})
        self.assertEqual(at_cap, {"status": "success", "result": {"note_count": limits.MAX_NOTES}})
        read = self.request(conn, "get_clip_notes", {"track_index": 0, "clip_index": 0})
        self.assertEqual(len(read["result"]["notes"]), limits.MAX_NOTES)
        over = self.request(conn, "set_clip_notes", {"track_index": 0, "clip_index": 1, "notes": notes + [[60, 0, 1, 90]]})
        self.assertEqual(over, {"status": "error", "message": "Too many notes"})
        self.assertEqual(len(self.request(conn, "get_clip_notes", {"track_index": 0, "clip_index": 1})["result"]["notes"]),
                         10, "a refused write leaves the clip's notes")

    def test_envelope_points_are_capped(self):
        conn = self.connect()
        where = {"track_index": 1, "clip_index": 1}
        at_cap = self.request(conn, "set_clip_envelope", dict(where, values=[0.5] * limits.MAX_ENVELOPE_POINTS))
        self.assertEqual(at_cap["result"], {"has_envelope": True, "points": limits.MAX_ENVELOPE_POINTS})
        over = self.request(conn, "set_clip_envelope", dict(where, values=[0.1] * (limits.MAX_ENVELOPE_POINTS + 1)))
        self.assertEqual(over, {"status": "error", "message": "values must be an array of 2 to 4096 numbers"})
        read = self.request(conn, "get_clip_envelope", dict(where, steps=limits.MAX_ENVELOPE_STEPS))
        self.assertEqual(read["result"]["values"], [0.5] * limits.MAX_ENVELOPE_STEPS, "the refused write changed nothing")

    def test_browser_listings_are_capped(self):
        # A library far bigger than the caps: 40 packs of 300 samples each.
        def sample(pack, i):
            return BrowserItem("S%d.wav" % i, "query:Samples#P%d:S%d" % (pack, i), SAMPLE, None)

        packs = [BrowserItem("P%d" % p, "query:Samples#P%d" % p, None, None, [sample(p, i) for i in range(300)])
                 for p in range(40)]
        huge = BrowserItem("Samples", "query:Samples", None, None, packs + [sample(99, i) for i in range(600)])
        self.host.call(lambda: Application.install(self.host.song, Browser(self.host.song, {"samples": huge})))
        conn = self.connect()
        listed = self.request(conn, "get_browser_items_at_path", {"path": "samples"})["result"]
        self.assertEqual((len(listed["items"]), listed["items_truncated"]), (limits.MAX_BROWSER_ITEMS, True))
        tree = self.request(conn, "get_browser_tree", {"category_type": "samples"})["result"]["categories"][0]

        def count(item):
            return 1 + sum(count(c) for c in item.get("children", ()))

        self.assertLessEqual(count(tree), limits.MAX_BROWSER_TREE_ITEMS)
        self.assertTrue(tree["children_truncated"])
        self.assertEqual(len(tree["children"][0]["children"]), 300, "a folder below the cap is listed whole")
        found = self.request(conn, "get_browser_items_at_path", {"path": "samples/p39"})["result"]
        self.assertEqual(found["items"][-1]["uri"], "query:Samples#P39:S299", "a path reaches past the tree's cap")

    def test_live_errors_become_error_replies_and_reach_live_s_log(self):
        conn = self.connect()

        def refuse(song, p):
            raise RuntimeError("Live said no")

        self.surface._dispatcher._table["get_session_info"] = refuse
        reply = self.request(conn, "get_session_info", {})
        self.assertEqual(reply, {"status": "error", "message": "get_session_info failed: Live said no"})
        self.assertTrue(any("Live said no" in line for line in self.log))


class _RefusingTimer(Base.Timer):
    def start(self):
        raise RuntimeError("no timers today")


def _surface_with_refusing_timer(c_instance):
    with mock.patch.object(Base, "Timer", _RefusingTimer):
        return CorvalinkSurface(c_instance, port=0, push_state=False)


class LiveTicks(StandIn):
    """How Live's thread drives the script: display ticks and the fast timer, no thread of its own."""

    FALLBACK = "(CorvalinkSurface) no fast timer"

    def test_the_script_runs_no_thread_of_its_own(self):
        before = set(threading.enumerate())
        sink = self.sink_port()
        with mock.patch.dict(os.environ, {limits.PORT_ENV: "0", limits.PUSH_PORT_ENV: str(sink)}):
            self.start(Corvalink.create_instance, tick_ms=20)
        self.assertEqual(self.surface.push_port, sink)
        conns = [self.connect() for _ in range(3)]
        for i, conn in enumerate(conns):
            self.assertEqual(conn.request("get_track_info", {"track_index": i})["status"], "success")
        self.assertTrue(self.surface.uses_timer)
        self.assertTrue(eventually(lambda: self.host.ticks >= 3), "display ticks ran too")
        self.assertEqual([t.name for t in set(threading.enumerate()) - before], ["live-main"], "only the host's")

    def test_the_timer_serves_between_display_ticks_and_stops_at_disconnect(self):
        self.start(tick_ms=60000)  # no display tick during the test
        timer = self.surface._timer
        conn = self.connect()
        self.assertEqual(conn.request("get_session_info")["result"]["track_count"], 5)
        self.assertEqual(self.host.ticks, 0)
        self.assertGreater(self.host.timer_ticks, 0)
        self.assertTrue(timer.running)
        self.host.call(self.surface.disconnect)
        self.assertFalse(timer.running)
        self.assertTrue(conn.closed_by_peer(), "disconnect closes every connection")
        with self.assertRaises(OSError):
            Connection(self.surface.port)

    def test_without_the_timer_display_ticks_serve_and_the_log_says_so_once(self):
        rows = (("Live.Base has no Timer", {"timer": False}),
                ("the timer refuses to start", {"factory": _surface_with_refusing_timer}))
        for why, options in rows:
            with self.subTest(why):
                host = self.start(tick_ms=20, **options)
                try:
                    conn = self.connect()
                    for _ in range(3):
                        self.assertEqual(conn.request("get_session_info")["status"], "success")
                    self.assertFalse(self.surface.uses_timer)
                    self.assertEqual((host.timer_ticks, host.fire_timers()), (0, 0))
                    self.assertEqual(len([line for line in self.log if line.startswith(self.FALLBACK)]), 1, self.log)
                finally:
                    host.stop()

    def test_fired_timer_answers_with_display_ticks_paused(self):
        self.start(ticking=False)
        conn = self.connect(tick=self.host.fire_timers)
        conn.send_raw(request_bytes("get_track_info", track_index=3))
        self.assertEqual(self.host.fire_timers(), 1)
        self.assertEqual(conn.read_reply()["result"]["name"], "Pads")
        self.assertEqual(self.host.ticks, 0)

    def test_the_stand_in_s_timer_stops_for_good_when_its_callback_raises(self):
        # As Live's own documentation of its Timer says; the other timers run on.
        self.start(ticking=False)
        fired = []

        def failing():
            raise ValueError("bad moment")

        def make_timers():
            return (Base.Timer(callback=failing, interval=10, repeat=True, start=True),
                    Base.Timer(callback=lambda: fired.append(1), interval=10, repeat=True, start=True))

        bad, good = self.host.call(make_timers)
        self.host.call(self.surface.disconnect)  # only the test's two timers are left
        self.assertEqual(self.host.fire_timers(), 2)
        self.assertEqual((bad.running, good.running), (False, True))
        self.assertEqual((self.host.fire_timers(), len(fired)), (1, 2))
        self.assertEqual(len([line for line in self.log if "ValueError: bad moment" in line]), 1, self.log)

    def test_an_error_at_a_timer_tick_is_logged_once_and_the_timer_runs_on(self):
        # (why, surface member to break, how many of its calls raise)
        rows = (("a command poll that fails once", "_server", "poll", 1),
                ("a push that fails at every tick", "_pusher", "tick", None))
        for why, owner, member, failures in rows:
            with self.subTest(why):
                host = self.start(ticking=False)
                try:
                    target = getattr(self.surface, owner)
                    real = getattr(target, member)
                    calls = []

                    def broken(*args, real=real, calls=calls, failures=failures):
                        calls.append(1)
                        if failures is None or len(calls) <= failures:
                            raise RuntimeError("a tick's fault in %s" % member)
                        return real(*args)

                    setattr(target, member, broken)
                    self.assertEqual([host.fire_timers() for _ in range(5)], [1] * 5, "the timer fires on")
                    self.assertTrue(self.surface.uses_timer)
                    conn = self.connect(tick=host.fire_timers)
                    conn.send_raw(request_bytes("get_track_info", track_index=3))
                    host.fire_timers()
                    self.assertEqual(conn.read_reply()["result"]["name"], "Pads",
                                     "commands are served at timer ticks after the fault")
                    logged = [line for line in self.log if "a tick's fault" in line]
                    self.assertEqual(len(logged), 1, self.log)
                    self.assertIn("Traceback", logged[0], "the log says where it failed")
                finally:
                    host.stop()

    def test_a_stopped_timer_is_started_again_at_the_next_display_tick(self):
        # (why, whether the timer may start again, what the log says once)
        rows = (("Live stopped it", True, "(CorvalinkSurface) the fast timer had stopped: started it again"),
                ("it cannot start again", False, "(CorvalinkSurface) the fast timer stopped and cannot start again"))
        for why, restartable, said in rows:
            with self.subTest(why):
                host = self.start(ticking=False)
                try:
                    timer = self.surface._timer
                    if not restartable:
                        timer.start = mock.Mock(side_effect=RuntimeError("no timers now"))
                    for _ in range(2):
                        host.call(timer.stop)
                        self.assertFalse(self.surface.uses_timer, "a stopped timer is not reported in use")
                        host.tick()
                        self.assertEqual(self.surface.uses_timer, restartable)
                        self.assertEqual(host.fire_timers(), 1 if restartable else 0)
                    self.assertEqual(len([line for line in self.log if line.startswith(said)]), 1, self.log)
                    conn = self.connect()  # display ticks serve either way
                    conn.send_raw(request_bytes("get_session_info"))
                    host.tick()
                    self.assertEqual(conn.read_reply()["result"]["track_count"], 5)
                finally:
                    host.stop()


if __name__ == "__main__":
    unittest.main()
