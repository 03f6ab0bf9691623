# Cue points and drum pad names as Live keeps them, not as a kind host would: Live lists cue
# points in the order they were set, so the cue commands must read them by time themselves; and a
# pad's name cannot be set, so a rename goes to the pad's chain. The cue checks run against both
# programs (the simulator keeps its cues by time, and both must answer alike); the pad checks
# against the script, on a stand-in whose pads are named by their chains only.
import json
import unittest

from tests.targets import SCRIPT, SIM, OnTarget, Target

# The demo set's cue points are at 0, 16, 48, 80 and 112; these are set after them, the later
# one first, so that Live's list is neither in time order nor its reverse.
ADDED_CUES = (("Drop", 100.0), ("Lift", 24.0))
BY_TIME = [("Intro", 0), ("Verse", 16), ("Lift", 24), ("Chorus", 48), ("Breakdown", 80), ("Drop", 100),
           ("Outro", 112)]


class Fixture(OnTarget):
    def setUp(self):
        OnTarget.setUp(self)
        self.target = Target(self.TARGET)
        self.addCleanup(self.target.stop)


class CueOrder(Fixture):
    def setUp(self):
        Fixture.setUp(self)
        for name, time in ADDED_CUES:
            self.target.result("jump_to_cue", {"action": "add", "time": time, "name": name})

    def test_cues_are_listed_and_indexed_by_time(self):
        info = self.target.result("get_arrangement_info")
        self.assertEqual([(c["name"], c["time"]) for c in info["cue_points"]], BY_TIME)
        self.assertEqual([c["index"] for c in info["cue_points"]], list(range(len(BY_TIME))))

    def test_each_cue_command_finds_the_cue_by_time(self):
        # (song position before, command, position after, why)
        rows = (
            (20, {"action": "next"}, 24, "next: a cue set last that lies between two older ones"),
            (90, {"action": "next"}, 100, "next: the nearest later cue, not the first set after the position"),
            (112, {"action": "prev"}, 100, "previous: the nearest earlier cue, not the last one set"),
            (40, {"action": "previous"}, 24, "previous: the cue set last, lying before the position"),
            (0, {"action": "jump", "index": 2}, 24, "jump: an index counts by time"),
            (0, {"action": "jump", "index": 5}, 100, "jump: a later index counts by time too"),
        )
        for before, params, after, why in rows:
            with self.subTest(why):
                self.target.result("set_song_time", {"time": before})
                reply = self.target.result("jump_to_cue", params)
                self.assertEqual(reply["current_song_time"], after)
                self.assertEqual([(c["name"], c["time"]) for c in reply["cue_points"]], BY_TIME)

    def test_delete_and_move_by_index_take_the_cue_at_that_place_in_time(self):
        reply = self.target.result("jump_to_cue", {"action": "delete", "index": 2})
        self.assertNotIn(("Lift", 24), [(c["name"], c["time"]) for c in reply["cue_points"]])
        reply = self.target.result("jump_to_cue", {"action": "move", "index": 4, "new_time": 8})
        self.assertEqual([(c["name"], c["time"]) for c in reply["cue_points"]],
                         [("Intro", 0), ("Drop", 8), ("Verse", 16), ("Chorus", 48), ("Breakdown", 80),
                          ("Outro", 112)])


class SimulatorCueOrder(CueOrder, unittest.TestCase):
    TARGET = SIM


class ScriptCueOrder(CueOrder, unittest.TestCase):
    TARGET = SCRIPT


class ScriptPadNames(Fixture, unittest.TestCase):
    """The demo's Drum Rack (track 0, device 0) holds pads 36-39, 42, 44, 46, 49 and 51."""

    TARGET = SCRIPT

    def pads(self):
        rack = self.target.result("get_device_parameters", {"track_index": 0, "device_index": 0})
        return {p["note"]: p["name"] for p in rack["drum_pads"]}

    def session(self):
        session = self.target.result("get_session_info")
        session.pop("current_song_time")
        return json.dumps(session, sort_keys=True)

    def test_a_pad_is_renamed_through_its_chain_and_an_empty_one_is_refused(self):
        # (pad, new name, error or None, why)
        rows = (
            (36, "Big Kick", None, "a pad holding a sample"),
            (38, "Snare 2", None, "another pad, the first one keeping its new name"),
            (40, "Tom", "Pad note 40 is empty: Live names a pad by what is loaded into it", "an empty pad"),
            (127, "Top", "Pad note 127 is empty: Live names a pad by what is loaded into it", "the last pad"),
        )
        for note, name, error, why in rows:
            with self.subTest(why):
                before = self.pads()
                session = self.session()
                reply = self.target.request("rename_drum_pad", {"track_index": 0, "pad_note": note, "name": name})
                if error is None:
                    self.assertEqual(reply.get("result"), {"pad_note": note, "name": name}, reply)
                    self.assertEqual(self.pads(), {**before, note: name})
                    continue
                self.assertEqual((reply["status"], reply.get("message")), ("error", error))
                self.assertEqual(self.pads(), before, "a refused rename changes no pad")
                self.assertEqual(self.session(), session, "nor the undo history")


if __name__ == "__main__":
    unittest.main()
