# The control script inside the stand-in host, in this process: the tick rule (every command
# waiting at a tick is carried out in that tick), clients that leave while their command waits
# for Live's thread, the thread rule of Live's object model, and the script's documented caps.
import json
import time
import unittest

from tests.targets import Connection
from Corvalink import limits
from Corvalink.surface import CorvalinkSurface
from Live import Application, _base
from Live.Browser import SAMPLE, Browser, BrowserItem
from standin.demo_set import demo_description
from standin.host import FakeLive
from standin.set_builder import build_song


def eventually(condition, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.01)
    return condition()


class ScriptOnStandIn(unittest.TestCase):
    """A demo set, a host that ticks only when the test says so, and the surface on a free port."""

    def setUp(self):
        self.log = []
        _base.set_owner_thread(None)  # the set is built here, off Live's thread, whatever ran before
        self.addCleanup(_base.set_owner_thread, None)
        self.host = FakeLive(build_song(demo_description()), log=self.log.append, ticking=False)
        self.addCleanup(self.host.stop)
        self.surface = self.host.start(lambda c: CorvalinkSurface(c, port=0))

    def connect(self):
        conn = Connection(self.surface.port)
        self.addCleanup(conn.close)
        return conn

    def send(self, conn, kind, params):
        conn.send_raw(json.dumps({"type": kind, "params": params}))

    def test_every_command_waiting_at_a_tick_is_answered_in_that_tick(self):
        volumes = (0.1, 0.2, 0.3, 0.4, 0.5, 0.6)
        conns = [self.connect() for _ in volumes]
        for i, (conn, volume) in enumerate(zip(conns, volumes)):
            self.send(conn, "set_track_volume", {"track_index": i % 5, "volume": volume})
        self.assertTrue(eventually(lambda: self.surface.waiting_commands() == len(conns)))
        self.assertIsNone(conns[0].read_reply(timeout=0.2), "nothing is answered between ticks")
        ticks = self.host.ticks
        self.host.tick()
        replies = [conn.read_reply() for conn in conns]
        self.assertEqual(self.host.ticks, ticks + 1, "no other tick ran")
        self.assertEqual([r["status"] for r in replies], ["success"] * len(conns))
        self.assertEqual(replies[5]["result"]["volume"], 0.6)
        self.assertEqual(self.surface.waiting_commands(), 0)

    def test_a_client_gone_before_its_tick_leaves_the_script_serving(self):
        gone = self.connect()
        self.send(gone, "set_track_mute", {"track_index": 2, "mute": True})
        self.assertTrue(eventually(lambda: self.surface.waiting_commands() == 1))
        gone.close()
        self.host.tick()  # the reply goes nowhere
        self.assertTrue(self.host.call(lambda: self.host.song.tracks[2].mute))
        conn = self.connect()
        self.send(conn, "get_session_info", {})
        self.assertTrue(eventually(lambda: self.surface.waiting_commands() == 1))
        self.host.tick()
        self.assertEqual(conn.read_reply()["result"]["track_count"], 5)

    def test_live_raises_when_the_set_is_touched_off_its_thread(self):
        # The rule the tests rely on: had the script read the set from a socket thread, every
        # command above would have come back as an error.
        with self.assertRaises(RuntimeError):
            self.host.song.tempo

    def request(self, conn, kind, params):
        self.send(conn, kind, params)
        self.assertTrue(eventually(lambda: self.surface.waiting_commands() == 1))
        self.host.tick()
        return conn.read_reply()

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


if __name__ == "__main__":
    unittest.main()
