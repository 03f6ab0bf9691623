# The simulator and the control script on the stand-in serve the same demo set: every read the
# bridge makes must give the same members and values from both, so neither can drift from the
# other unnoticed.
import unittest

from tests.targets import SCRIPT, SIM, Target, unavailable

# Members that legitimately differ: time moves on, the sample files live in different folders,
# and Live's object model has no set name.
_VOLATILE = {"current_song_time", "file_path", "set_name"}


def _strip(value):
    if isinstance(value, dict):
        return {k: _strip(v) for k, v in value.items() if k not in _VOLATILE}
    if isinstance(value, list):
        return [_strip(v) for v in value]
    if isinstance(value, float) and value == int(value):
        return int(value)  # 32.0 and 32 are the same number on the wire
    return value


_BROWSER_PATHS = ("instruments", "Instruments/Operator", "drums", "sounds/bass", "max_for_live")
_ENVELOPES = ({"target": "volume", "steps": 4}, {"target": "send", "send_index": 1, "steps": 2},
              {"target": "device", "device_index": 0, "parameter_index": 0, "steps": 2})


def _reads(target):
    """Every read command the bridge sends, over the whole demo set: (label, result)."""
    arrangement = target.result("get_arrangement_info")
    out = [("get_session_info", target.result("get_session_info")), ("get_arrangement_info", arrangement),
           ("get_browser_tree all", target.result("get_browser_tree", {"category_type": "all"}))]
    for path in _BROWSER_PATHS:
        out.append(("get_browser_items_at_path " + path, target.result("get_browser_items_at_path", {"path": path})))
    for t, lane in enumerate(arrangement["tracks"]):
        for clip in lane["clips"]:
            out.append(("get_arrangement_clip_detail %d/%d" % (t, clip["index"]),
                        target.result("get_arrangement_clip_detail", {"track_index": t, "clip_index": clip["index"]})))
    for t in range(target.result("get_session_info")["track_count"]):
        info = target.result("get_track_info", {"track_index": t})
        out.append(("get_track_info %d" % t, info))
        for d in range(len(info["devices"])):
            out.append(("get_device_parameters %d/%d" % (t, d),
                        target.result("get_device_parameters", {"track_index": t, "device_index": d})))
        for slot in info["clip_slots"]:
            if slot["has_clip"]:
                out.append(("get_clip_notes %d/%d" % (t, slot["index"]),
                            target.result("get_clip_notes", {"track_index": t, "clip_index": slot["index"]})))
                for envelope in _ENVELOPES:
                    params = dict(envelope, track_index=t, clip_index=slot["index"])
                    out.append(("get_clip_envelope %d/%d %s" % (t, slot["index"], envelope["target"]),
                                target.result("get_clip_envelope", params)))
    return out


class SameAnswers(unittest.TestCase):
    def test_every_read_of_the_demo_set_matches_the_simulator(self):
        why = unavailable(SIM)
        if why:
            self.skipTest(why)
        sim, script = Target(SIM), Target(SCRIPT)
        self.addCleanup(sim.stop)
        self.addCleanup(script.stop)
        expected, actual = _reads(sim), _reads(script)
        self.assertEqual([label for label, _ in actual], [label for label, _ in expected])
        for (label, want), (_, got) in zip(expected, actual):
            with self.subTest(label):
                self.assertEqual(_strip(got), _strip(want))


if __name__ == "__main__":
    unittest.main()
