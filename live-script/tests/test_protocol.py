# The control-script protocol as the bridge meets it, checked the same way against both programs
# that speak it: the simulator and the Python control script on the stand-in of Live. Each check
# talks TCP to a started process; the script's stand-in runs in Live's timing (display ticks every
# 100 ms and the fast timer), and a few representative checks run again on a Live without the
# timer. Where the simulator only simulates (undo merging control moves, several cue points at one
# time), the checks stay on what both do.
import json
import time
import unittest

from tests.targets import SCRIPT, SIM, OnTarget, Target

_shared = {}  # (target kind, options) → a process on the untouched demo set, for checks that change nothing


def tearDownModule():
    for target in _shared.values():
        target.stop()


def eventually(condition, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def at(value, path):
    """value["a"][1]["b"] for the path "a/1/b"."""
    for part in path.split("/"):
        value = value[int(part)] if isinstance(value, list) else value[part]
    return value


# The demo set as the bridge's snapshot reads it: name, type, devices and the named clip slots.
DEMO_TRACKS = (
    ("Drums", "midi", ["Drum Rack", "Vestra-A Mixer", "Glue Compressor"],
     {0: "Intro Beat", 1: "Verse Beat", 2: "Build Fill", 3: "Chorus Beat"}),
    ("Bass", "midi", ["Analog", "Saturator", "Compressor"], {1: "Bass Verse", 3: "Bass Chorus"}),
    ("Keys", "midi", ["Wavetable", "EQ Eight", "Compressor", "Chorus-Ensemble", "Vestra-B Master Bus"],
     {1: "Chords A", 3: "Chords B"}),
    ("Pads", "midi", ["Drift", "Auto Filter", "Reverb"], {0: "Pad Intro", 4: "Pad Swell"}),
    ("Vocals", "audio", ["EQ Eight", "Compressor", "Vestra-Z Dynamic EQ", "Delay"],
     {1: "Vox Verse", 3: "Vox Chorus", 5: "Vox Outro"}),
)


class Targets(OnTarget):
    """Starts the target a check runs against: TARGET with the options EXTRA_ARGS."""

    EXTRA_ARGS = ()

    def shared(self):
        key = (self.TARGET, self.EXTRA_ARGS)
        if key not in _shared:
            _shared[key] = Target(self.TARGET, self.EXTRA_ARGS)
        return _shared[key]

    def fresh(self):
        target = Target(self.TARGET, self.EXTRA_ARGS)
        self.addCleanup(target.stop)
        return target

    def state(self, target, whole=False):
        """What a refused command could have changed, as comparable text: the session (undo
        history included) and the first track, or with `whole` every track, device, the first
        clip's notes and the arrangement."""
        session = target.result("get_session_info")
        session.pop("current_song_time")
        count = session["track_count"] if whole else 1
        tracks = [target.result("get_track_info", {"track_index": i}) for i in range(count)]
        if not whole:
            return json.dumps([session, tracks], sort_keys=True)
        devices = [target.result("get_device_parameters", {"track_index": i, "device_index": d})
                   for i, t in enumerate(tracks) for d in range(len(t["devices"]))]
        notes = target.result("get_clip_notes", {"track_index": 0, "clip_index": 0})
        arrangement = target.result("get_arrangement_info")
        arrangement.pop("current_song_time")
        return json.dumps([session, tracks, devices, notes, arrangement], sort_keys=True)


class Checks(Targets):
    """The protocol as the bridge meets it, run against each target."""

    # -- reads

    def test_reads_give_the_members_the_bridge_reads(self):
        target = self.shared()
        session = target.result("get_session_info")
        self.assertEqual(session["track_count"], 5)
        self.assertEqual(session["tempo"], 124)
        self.assertIs(session["is_playing"], False)
        self.assertIsInstance(session["current_song_time"], (int, float))
        self.assertEqual([s["name"] for s in session["scenes"]], ["Intro", "Verse", "Build", "Chorus", "Breakdown",
                                                                  "Outro", "", ""])
        self.assertEqual([r["name"] for r in session["return_tracks"]], ["A-Reverb", "B-Delay"])
        for index, (name, kind, devices, clips) in enumerate(DEMO_TRACKS):
            with self.subTest(track=name):
                info = target.result("get_track_info", {"track_index": index})
                self.assertEqual((info["index"], info["name"], info["type"]), (index, name, kind))
                self.assertEqual([d["name"] for d in info["devices"]], devices)
                self.assertEqual([d["index"] for d in info["devices"]], list(range(len(devices))))
                self.assertEqual({s["index"]: s["name"] for s in info["clip_slots"] if s["has_clip"]}, clips)
                self.assertEqual(len(info["clip_slots"]), 8)
                for member in ("volume", "volume_db", "volume_str", "panning", "sends", "mute", "solo", "arm",
                               "color", "is_group", "fold_state", "is_grouped"):
                    self.assertIn(member, info)
        rack = target.result("get_device_parameters", {"track_index": 0, "device_index": 0})
        self.assertEqual(rack["parameters"][0]["name"], "Device On")
        self.assertEqual(set(rack["parameters"][1]), {"index", "name", "value", "min", "max", "is_quantized"})
        self.assertEqual((rack["variation_count"], rack["selected_variation_index"]), (3, 0))
        self.assertEqual([p["note"] for p in rack["drum_pads"]], [36, 37, 38, 39, 42, 44, 46, 49, 51])
        saturator = target.result("get_track_info", {"track_index": 1})["devices"][1]
        self.assertIs(saturator["is_active"], False, "the demo's Saturator is switched off")
        bass = target.result("get_clip_notes", {"track_index": 1, "clip_index": 1})
        self.assertEqual((bass["name"], bass["length"], len(bass["notes"])), ("Bass Verse", 8, 8))
        self.assertEqual(bass["notes"][0], {"pitch": 33, "start_time": 0, "duration": 0.75, "velocity": 96,
                                            "mute": False})

    def test_arrangement_overview(self):
        info = self.shared().result("get_arrangement_info")
        self.assertEqual([(c["name"], c["time"]) for c in info["cue_points"]],
                         [("Intro", 0), ("Verse", 16), ("Chorus", 48), ("Breakdown", 80), ("Outro", 112)])
        self.assertEqual([(c["start_time"], c["end_time"]) for c in info["tracks"][0]["clips"]], [(0, 16), (16, 48)])
        self.assertEqual((info["loop"], info["loop_start"], info["loop_length"]), (False, 16, 32))

    # -- refusals

    def test_refused_commands_say_why_and_change_nothing(self):
        bad_note = [{"pitch": 60}, {"pitch": 200, "start_time": 1.0}]
        rows = (
            ("foo", {}, "Unknown command: foo", "unknown command"),
            ("get_track_info", {"track_index": 9}, "Track index 9 out of range", "track past the end"),
            ("set_track_volume", {"track_index": -1, "volume": 0.5}, "Track index -1 out of range", "negative track"),
            ("get_device_parameters", {"track_index": 0, "device_index": 99}, "Device index 99 out of range", "device"),
            ("set_device_parameter", {"track_index": 0, "device_index": 0, "parameter_index": 500, "value": 1},
             "Parameter index 500 out of range", "parameter"),
            ("set_device_parameter", {"track_index": 0, "device_index": 0, "parameter_index": 1},
             "Missing parameter value", "no value"),
            ("set_track_send", {"track_index": 0, "send_index": 5, "value": 0.5}, "Send index 5 out of range", "send"),
            ("get_clip_notes", {"track_index": 0, "clip_index": 7}, "No clip in slot 7 of track 0", "empty slot"),
            ("get_clip_notes", {"track_index": 0, "clip_index": 70}, "Clip slot index 70 out of range", "slot"),
            ("fire_clip", {"track_index": 5, "clip_index": 0}, "Track index 5 out of range", "fire on no track"),
            ("set_tempo", {"tempo": 5}, "Tempo must be between 20 and 999", "tempo below Live's range"),
            ("set_tempo", {"tempo": 1000}, "Tempo must be between 20 and 999", "tempo above Live's range"),
            ("set_tempo", {}, "Missing parameter tempo", "no tempo"),
            ("set_tempo", {"tempo": True}, "Parameter tempo must be a number", "a boolean tempo"),
            ("get_track_info", {"track_index": "abc"}, "Parameter track_index must be an integer", "a string index"),
            ("get_track_info", {"track_index": 2 ** 40}, "Parameter track_index must be a 32-bit integer", "huge"),
            ("set_track_volume", {"track_index": 1, "volume": "loud"}, "Parameter volume must be a number", "level"),
            ("set_track_mute", {"track_index": 1, "mute": 0.5}, "Parameter mute must be a boolean", "a float flag"),
            ("set_track_name", {"track_index": 1, "name": 7}, "Parameter name must be a string", "a numeric name"),
            ("set_track_arm", {"track_index": 9, "arm": True}, "Track index 9 out of range", "arm"),
            ("set_track_color", {"track_index": 0, "color_index": 70}, "Color index 70 out of range", "colour"),
            ("set_track_fold", {"track_index": 0}, "Track 0 is not a group track", "fold"),
            ("create_clip", {"track_index": 0, "clip_index": 0}, "Clip slot 0 of track 0 already has a clip", "taken"),
            ("create_clip", {"track_index": 4, "clip_index": 0}, "Clips can only be created on MIDI tracks", "audio"),
            ("create_clip", {"track_index": 0, "clip_index": 5, "length": 0}, "Clip length must be between 0 and 4096 beats",
             "no length"),
            ("set_clip_notes", {"track_index": 0, "clip_index": 0, "notes": bad_note}, "Note 1 has pitch 200 out of range",
             "the first bad note is named"),
            ("set_clip_notes", {"track_index": 0, "clip_index": 0, "notes": "C4"}, "Parameter notes must be an array",
             "notes not an array"),
            ("set_clip_notes", {"track_index": 4, "clip_index": 1, "notes": []}, "Clip is not a MIDI clip",
             "notes in an audio clip"),
            ("delete_clip", {"track_index": 0, "clip_index": 6}, "No clip in slot 6 of track 0", "nothing to delete"),
            ("set_session_clip_audio", {"track_index": 0, "clip_index": 0, "gain": 0.5}, "Clip is not an audio clip",
             "audio settings on a MIDI clip"),
            ("set_session_clip_audio", {"track_index": 4, "clip_index": 1, "gain": 0.5, "warp_mode": "stretchy"},
             "Unknown warp mode: stretchy", "nothing applied when one member is bad"),
            ("set_session_clip_audio", {"track_index": 4, "clip_index": 1, "gain": 2}, "Gain must be between 0 and 1",
             "gain"),
            ("set_session_clip_audio", {"track_index": 4, "clip_index": 1, "loop_start": 4, "loop_end": 2},
             "Loop end must be after loop start", "a backwards loop"),
            ("duplicate_clip", {"track_index": 4, "clip_index": 1, "target_track_index": 0, "target_clip_index": 5},
             "An audio clip cannot go on track 0", "audio onto a MIDI track"),
            ("scene_action", {"action": "explode", "scene_index": 0}, "Unknown scene action: explode", "scene action"),
            ("scene_action", {"action": "fire", "scene_index": 40}, "Scene index 40 out of range", "scene"),
            ("scene_action", {"action": "create", "scene_index": 9}, "Scene index 9 out of range", "insert past end"),
            ("recall_rack_variation", {"track_index": 1, "device_index": 0, "variation_index": 0},
             "Device 0 (Analog) is not a rack", "variations belong to racks"),
            ("recall_rack_variation", {"track_index": 0, "device_index": 0, "variation_index": 3},
             "Variation index 3 out of range", "variation"),
            ("rename_drum_pad", {"track_index": 1, "pad_note": 36, "name": "K"}, "Track 1 has no Drum Rack", "no rack"),
            ("rename_drum_pad", {"track_index": 0, "pad_note": 128, "name": "K"}, "Pad note 128 out of range", "pad"),
            ("move_device", {"track_index": 0, "device_index": 0, "target_index": 9}, "Target index 9 out of range",
             "move target"),
            ("delete_device", {"track_index": 2, "device_index": 5}, "Device index 5 out of range", "delete"),
            ("create_midi_track", {"index": 9}, "Track index 9 out of range", "insert position past the end"),
            ("duplicate_track", {"track_index": 5}, "Track index 5 out of range", "duplicate"),
            ("set_loop", {"length": 0}, "Loop length must be positive", "empty loop"),
            ("set_loop", {"start": -4}, "start must be between 0 and 1000000 beats", "loop before the song"),
            ("jump_to_cue", {"action": "spin"}, "Unknown cue action: spin", "cue action"),
            ("get_clip_envelope", {"track_index": 0, "clip_index": 0, "target": "tilt"},
             "Unknown automation target: tilt", "envelope target"),
            ("automation_transport", {"action": "rewind"}, "Unknown automation action: rewind", "automation"),
            ("get_browser_tree", {"category_type": "toys"}, "Unknown browser category: toys", "category"),
            ("move_arrangement_clip", {"track_index": 0, "clip_index": 0}, "Missing parameter start_time", "where?"),
            ("move_arrangement_clip", {"track_index": 0, "clip_index": 0, "target_track_index": 4},
             "The clip cannot move to track 4", "a MIDI clip onto an audio track"),
            ("move_arrangement_clip", {"track_index": 0, "clip_index": 0, "start_time": -1},
             "start_time must be between 0 and 1000000 beats", "before the song"),
            ("get_arrangement_clip_detail", {"track_index": 1, "clip_index": 0}, "Arrangement clip index 0 out of range",
             "Bass has no arrangement clips"),
            ("resize_arrangement_clip", {"track_index": 0, "clip_index": 1, "end_time": 10},
             "Clip length must be positive", "an end before the start"),
            ("create_arrangement_clip", {"track_index": 4}, "Arrangement clips can only be created on MIDI tracks",
             "audio track"),
            ("create_arrangement_clip", {"track_index": 0, "start_time": 64, "notes": bad_note},
             "Note 1 has pitch 200 out of range", "notes checked before the clip is made"),
            ("set_arrangement_clip_notes", {"track_index": 4, "clip_index": 0, "notes": []}, "Clip is not a MIDI clip",
             "notes in arranged audio"),
            ("set_arrangement_clip_audio", {"track_index": 4, "clip_index": 0, "pitch_coarse": 60},
             "pitch_coarse must be between -48 and 48", "pitch"),
            ("copy_scene_to_arrangement", {"scene_index": 1, "bars": 0}, "bars must be between 1 and 1024", "no bars"),
            ("copy_scene_to_arrangement", {"scene_index": 8}, "Scene index 8 out of range", "scene past the end"),
            ("jump_to_cue", {"action": "jump", "name": "Bridge"}, "No cue point named Bridge", "unknown cue name"),
            ("jump_to_cue", {"action": "delete", "time": 7.5}, "No cue point at beat 7.5", "no cue there"),
            ("jump_to_cue", {"action": "move", "index": 5, "new_time": 4}, "Cue index 5 out of range", "cue index"),
            ("get_clip_envelope", {"track_index": 0, "clip_index": 0, "steps": 1}, "steps must be between 2 and 1024",
             "one step"),
            ("get_clip_envelope", {"track_index": 0, "clip_index": 0, "target": "send", "send_index": 2},
             "Send index 2 out of range", "send"),
            ("set_clip_envelope", {"track_index": 0, "clip_index": 0, "values": [0.5]},
             "values must be an array of 2 to 4096 numbers", "one point"),
            ("set_clip_envelope", {"track_index": 0, "clip_index": 0, "values": [0, "high"]},
             "values must be an array of 2 to 4096 numbers", "a word among the points"),
            ("set_clip_envelope", {"track_index": 0, "clip_index": 0, "target": "device", "device_index": 1,
                                   "parameter_index": 40, "values": [0, 1]}, "Parameter index 40 out of range",
             "parameter"),
            ("get_browser_items_at_path", {"path": "instruments/theremin"}, "Browser path not found: instruments/theremin",
             "path"),
            ("load_browser_item", {"track_index": 1, "item_uri": "query:Nowhere"}, "Browser item not found: query:Nowhere",
             "uri"),
            ("load_browser_item", {"track_index": 1, "item_uri": "query:Sounds#Bass"},
             "Browser item is not loadable: Bass", "a folder"),
            ("load_browser_item", {"track_index": 4, "item_uri": "query:MIDI%20Effects#Chord"},
             "Cannot load Chord onto track 4: it is not a MIDI track", "a MIDI effect onto audio"),
            ("load_drum_pad", {"track_index": 0, "pad_note": 38, "item_uri": "query:Audio%20Effects#Reverb"},
             "Only instruments and samples can be loaded into a drum pad", "an effect into a pad"),
            ("load_drum_pad", {"track_index": 2, "item_uri": "query:Instruments#Simpler"}, "Track 2 has no Drum Rack",
             "no rack"),
        )
        target = self.shared()
        conn = target.connect()
        self.addCleanup(conn.close)
        whole_before, before = self.state(target, whole=True), self.state(target)
        for command, params, message, why in rows:
            with self.subTest(command=command, why=why):
                reply = conn.request(command, params)
                self.assertEqual(reply, {"status": "error", "message": message})
                self.assertEqual(conn.request("get_session_info")["status"], "success", "the connection is in step")
                self.assertEqual(self.state(target), before, "a refused command changed the set")
        self.assertEqual(self.state(target, whole=True), whole_before, "a refused command changed the set")

    def test_malformed_requests_are_answered_and_never_fatal(self):
        cases = (
            (b"hello", "Invalid request: expected a JSON object", "plain text"),
            (b"[1,2]", "Request must be a JSON object", "an array"),
            (b'{"type":"get_session_info",}', "Invalid JSON request: ", "balanced but invalid JSON"),
            (b"{]", "Invalid JSON request: ", "mismatched brackets"),
            (b'{"params":{}}', "Request has no command type", "no type"),
            (b'{"params":{},"type":3}', "Request has no command type", "a numeric type"),
            (b'{"params":{},"type":""}', "Request has no command type", "an empty type"),
            (b'{"params":{},"type":"launch_rockets"}', "Unknown command: launch_rockets", "unknown command"),
            (b"\x00\xff\x01", "Invalid request: expected a JSON object", "binary bytes"),
            (b'{"type":"get_session_info"', None, "never completed: nothing to answer yet"),
            (b"[" * 200000, None, "deep nesting, never closed"),
        )
        target = self.shared()
        for data, message, why in cases:
            with self.subTest(why):
                conn = target.connect()
                self.addCleanup(conn.close)
                conn.send_raw(data)
                if message is None:
                    self.assertIsNone(conn.read_reply(timeout=0.5), "no reply to an incomplete request")
                    continue
                reply = conn.read_reply()
                self.assertEqual(reply["status"], "error")
                self.assertTrue(reply["message"].startswith(message), reply["message"])
                self.assertEqual(conn.request("get_session_info")["status"], "success", "the connection is usable")
        # Params that are not an object count as none, as the bridge sends them.
        conn = target.connect()
        self.addCleanup(conn.close)
        conn.send_raw(b'{"params":[],"type":"get_session_info"}')
        self.assertEqual(conn.read_reply()["status"], "success")
        self.assertTrue(target.running())

    def test_requests_split_or_back_to_back_are_each_answered_once(self):
        target = self.shared()
        conn = target.connect()
        self.addCleanup(conn.close)
        req = b'{"params":{"track_index":2},"type":"get_track_info"}'
        for i in range(0, len(req), 7):
            conn.send_raw(req[i:i + 7])
            time.sleep(0.005)
        self.assertEqual(conn.read_reply()["result"]["name"], "Keys")
        conn.send_raw(b'{"params":{"track_index":0},"type":"get_track_info"}'
                      b'{"params":{"track_index":1},"type":"get_track_info"}')
        self.assertEqual(conn.read_reply()["result"]["name"], "Drums")
        self.assertEqual(conn.read_reply()["result"]["name"], "Bass")
        self.assertIsNone(conn.read_reply(timeout=0.3), "exactly one reply each")

    # -- changes

    def test_setters_show_in_the_next_getter(self):
        kick = [{"pitch": 36, "start_time": 0.0, "duration": 0.5, "velocity": 120}]
        t = lambda i: ("get_track_info", {"track_index": i})  # noqa: E731
        dev = lambda i, d: ("get_device_parameters", {"track_index": i, "device_index": d})  # noqa: E731
        session = ("get_session_info", {})
        # Each row changes a control no other row reads, so they share one process.
        rows = (
            ("set_tempo", {"tempo": 128.5}, session, "tempo", 128.5, "tempo"),
            ("set_track_volume", {"track_index": 1, "volume": 0.5}, t(1), "volume", 0.5, "the fader"),
            ("set_track_volume", {"track_index": 1, "volume": 0.5}, t(1), "volume_db", -14.0, "dB follow"),
            ("set_track_volume", {"track_index": 0, "volume": 1.7}, t(0), "volume", 1.0, "the fader tops out"),
            ("set_track_pan", {"track_index": 2, "pan": -0.25}, t(2), "panning", -0.25, "pan reads as panning"),
            ("set_track_pan", {"track_index": 3, "pan": -3}, t(3), "panning", -1.0, "pan is held to -1"),
            ("set_track_send", {"track_index": 0, "send_index": 1, "value": 0.6}, t(0), "sends/1/value", 0.6, "a send"),
            ("set_track_mute", {"track_index": 3, "mute": True}, t(3), "mute", True, "mute"),
            ("set_track_solo", {"track_index": 3, "solo": 1}, t(3), "solo", True, "solo from an integer"),
            ("set_track_arm", {"track_index": 4, "arm": True}, t(4), "arm", True, "audio tracks arm"),
            ("set_track_name", {"track_index": 3, "name": "Strings"}, t(3), "name", "Strings", "rename"),
            ("set_track_color", {"track_index": 4, "color_index": 12}, t(4), "color_index", 12, "colour"),
            ("select_track", {"track_index": 3}, session, "selected_track", 3, "selection"),
            ("set_device_parameter", {"track_index": 0, "device_index": 1, "parameter_index": 2, "value": 3.5},
             dev(0, 1), "parameters/2/value", 3.5, "a parameter"),
            ("set_device_parameter", {"track_index": 0, "device_index": 1, "parameter_index": 3, "value": 99.0},
             dev(0, 1), "parameters/3/value", 15.0, "values are held to the parameter's max"),
            ("set_device_parameter", {"track_index": 0, "device_index": 2, "parameter_index": 2, "value": 1.4},
             dev(0, 2), "parameters/2/value", 1.0, "quantized parameters take whole steps"),
            ("set_device_parameter", {"track_index": 1, "device_index": 0, "parameter_index": 0, "value": 0},
             t(1), "devices/0/is_active", False, "Device On switches the device off"),
            ("recall_rack_variation", {"track_index": 0, "device_index": 0, "variation_index": 2}, dev(0, 0),
             "parameters/1/value", 100, "the variation's macro values"),
            ("store_rack_variation", {"track_index": 0, "device_index": 0}, dev(0, 0), "variation_count", 4,
             "a stored variation is added"),
            ("delete_device", {"track_index": 1, "device_index": 1}, t(1), "devices/1/name", "Compressor",
             "later devices move up"),
            ("move_device", {"track_index": 2, "device_index": 4, "target_index": 0}, t(2), "devices/0/name",
             "Vestra-B Master Bus", "moved to the front"),
            ("move_device", {"track_index": 3, "device_index": 0, "target_index": 2}, t(3), "devices/2/name",
             "Drift", "moved to the end"),
            ("rename_drum_pad", {"track_index": 0, "pad_note": 36, "name": "Big Kick"}, dev(0, 0),
             "drum_pads/0/name", "Big Kick", "pad 36 renamed"),
            ("set_clip_name", {"track_index": 2, "clip_index": 1, "name": "Verse Chords"}, t(2), "clip_slots/1/name",
             "Verse Chords", "clip renamed"),
            ("mute_clip", {"track_index": 2, "clip_index": 3}, t(2), "clip_slots/3/muted", True, "mute toggles"),
            ("create_clip", {"track_index": 1, "clip_index": 6, "length": 8, "name": "New"}, t(1),
             "clip_slots/6/length", 8, "a new clip"),
            ("delete_clip", {"track_index": 3, "clip_index": 4}, t(3), "clip_slots/4/has_clip", False, "deleted"),
            ("set_clip_notes", {"track_index": 1, "clip_index": 3, "notes": kick},
             ("get_clip_notes", {"track_index": 1, "clip_index": 3}), "notes", [dict(kick[0], mute=False)],
             "notes replaced"),
            ("set_clip_notes", {"track_index": 3, "clip_index": 0, "notes": [[40, 1, 0.5, 90], [38, 0, 1, 80, True]]},
             ("get_clip_notes", {"track_index": 3, "clip_index": 0}), "notes/0",
             {"pitch": 38, "start_time": 0, "duration": 1, "velocity": 80, "mute": True}, "tuples, earliest first"),
            ("double_clip", {"track_index": 0, "clip_index": 2}, ("get_clip_notes", {"track_index": 0, "clip_index": 2}),
             "length", 8, "doubled"),
            ("double_clip", {"track_index": 0, "clip_index": 2}, ("get_clip_notes", {"track_index": 0, "clip_index": 2}),
             "notes/39/start_time", 15.5, "doubled again: its notes repeat"),
            ("duplicate_clip", {"track_index": 3, "clip_index": 0}, t(3), "clip_slots/1/name", "Pad Intro",
             "into the empty slot below"),
            ("duplicate_clip", {"track_index": 0, "clip_index": 3, "target_track_index": 1, "target_clip_index": 7},
             t(1), "clip_slots/7/name", "Chorus Beat", "to a chosen slot"),
            ("set_session_clip_audio", {"track_index": 4, "clip_index": 1, "gain": 0.7, "warp_mode": "complex"},
             ("get_clip_notes", {"track_index": 4, "clip_index": 1}), "warp_mode", "complex", "warp mode by name"),
            ("set_session_clip_audio", {"track_index": 4, "clip_index": 3, "loop_start": 5, "loop_end": 7},
             ("get_clip_notes", {"track_index": 4, "clip_index": 3}), "loop_start", 5, "loop moved past its end"),
            ("scene_action", {"action": "rename", "scene_index": 6, "name": "Drop"}, session, "scenes/6/name", "Drop",
             "scene renamed"),
            ("scene_action", {"action": "select", "scene_index": 2}, session, "selected_scene", 2, "scene selected"),
            ("set_loop", {"enabled": True, "start": 8}, session, "loop_start", 8, "loop start only"),
            ("set_metronome", {"enabled": True}, session, "metronome", True, "metronome"),
            ("set_record_mode", {}, session, "record_mode", True, "record mode toggles"),
        )
        target = self.fresh()
        for command, params, (getter, getter_params), path, expected, why in rows:
            with self.subTest(command=command, why=why):
                self.assertEqual(target.request(command, params)["status"], "success")
                self.assertEqual(at(target.result(getter, getter_params), path), expected)

    def test_transport_and_launching(self):
        target = self.fresh()
        self.assertEqual(target.result("set_song_time", {"time": 32.0})["current_song_time"], 32)
        playing = target.result("start_playback")
        self.assertIs(playing["is_playing"], True)
        self.assertTrue(eventually(lambda: target.result("get_session_info")["current_song_time"] > 32),
                        "the song position moves while playing")
        fired = target.result("fire_clip", {"track_index": 0, "clip_index": 1})
        self.assertEqual((fired["fired"], fired["name"]), (True, "Verse Beat"))
        drums = target.result("get_track_info", {"track_index": 0})
        self.assertEqual(drums["playing_slot_index"], 1)
        self.assertIs(drums["clip_slots"][1]["is_playing"], True)
        self.assertEqual(target.result("fire_clip", {"track_index": 0, "clip_index": 6})["fired"], False,
                         "an empty slot stops its track")
        self.assertEqual(target.result("get_track_info", {"track_index": 0})["playing_slot_index"], -1)
        target.result("scene_action", {"action": "fire", "scene_index": 3})
        self.assertEqual([target.result("get_track_info", {"track_index": i})["playing_slot_index"] for i in range(5)],
                         [3, 3, 3, -1, 3], "the scene launches its row; Pads has no clip there and stops")
        target.result("stop_clip", {"track_index": 1, "clip_index": 3})
        self.assertEqual(target.result("get_track_info", {"track_index": 1})["playing_slot_index"], -1)
        stopped = target.result("stop_playback")
        self.assertIs(stopped["is_playing"], False)
        self.assertEqual(target.result("get_track_info", {"track_index": 0})["playing_slot_index"], -1)
        self.assertEqual(target.result("get_session_info")["selected_scene"], 3)

    def test_tracks_and_scenes_are_added_and_removed(self):
        target = self.fresh()
        names = lambda: [target.result("get_track_info", {"track_index": i})["name"]  # noqa: E731
                         for i in range(target.result("get_session_info")["track_count"])]
        self.assertEqual(target.result("create_midi_track", {"index": 1}), {"track_index": 1, "name": "2-MIDI"})
        self.assertEqual(target.result("create_audio_track", {}), {"track_index": 6, "name": "7-Audio"})
        self.assertEqual(names(), ["Drums", "2-MIDI", "Bass", "Keys", "Pads", "Vocals", "7-Audio"])
        self.assertEqual(target.result("get_session_info")["selected_track"], 6, "a new track is selected")
        self.assertEqual(target.result("duplicate_track", {"track_index": 0}), {"track_index": 1, "name": "Drums"})
        twin = target.result("get_track_info", {"track_index": 1})
        self.assertEqual([d["name"] for d in twin["devices"]], ["Drum Rack", "Vestra-A Mixer", "Glue Compressor"])
        self.assertEqual(twin["clip_slots"][3]["name"], "Chorus Beat")
        self.assertEqual(target.result("delete_track", {"track_index": 2}), {"deleted": 2, "track_count": 7})
        self.assertEqual(names(), ["Drums", "Drums", "Bass", "Keys", "Pads", "Vocals", "7-Audio"])
        self.assertEqual(target.result("create_return_track"), {"return_index": 2, "name": "C-Return"})
        self.assertEqual(len(target.result("get_track_info", {"track_index": 0})["sends"]), 3, "a send per return")
        self.assertEqual(target.result("scene_action", {"action": "create", "scene_index": -1, "name": "Tail"}),
                         {"scene_index": 8, "scene_count": 9})
        self.assertEqual(target.result("scene_action", {"action": "duplicate", "scene_index": 3}),
                         {"scene_index": 4, "scene_count": 10})
        self.assertEqual(target.result("get_track_info", {"track_index": 2})["clip_slots"][4]["name"], "Bass Chorus")
        target.result("scene_action", {"action": "delete", "scene_index": 0})
        session = target.result("get_session_info")
        self.assertEqual([s["name"] for s in session["scenes"]][:4], ["Verse", "Build", "Chorus", "Chorus"])
        self.assertEqual(session["scenes"][-1]["name"], "Tail")
        self.assertEqual(len(target.result("get_track_info", {"track_index": 6})["clip_slots"]), 9)
        self.assertEqual(target.result("duplicate_clip", {"track_index": 0, "clip_index": 0}),
                         {"track_index": 0, "clip_index": 1}, "the slot below is taken: a scene is added")
        self.assertEqual(target.result("get_session_info")["scene_count"], 10)
        self.assertEqual([s.get("name") for s in target.result("get_track_info", {"track_index": 0})["clip_slots"][:3]],
                         ["Verse Beat", "Verse Beat", "Build Fill"])

    def test_undo_and_redo_walk_back_over_edits_only(self):
        target = self.fresh()
        history = lambda: tuple(target.result("get_session_info")[k] for k in ("can_undo", "can_redo"))  # noqa: E731
        name = lambda: target.result("get_track_info", {"track_index": 2})["name"]  # noqa: E731
        self.assertEqual(target.result("undo"), {"undone": False, "can_undo": False, "can_redo": False},
                         "nothing to undo is not an error")
        for command, params in (("start_playback", {}), ("select_track", {"track_index": 3}), ("stop_playback", {}),
                                ("set_metronome", {"enabled": True}), ("fire_clip", {"track_index": 0, "clip_index": 1}),
                                ("get_arrangement_info", {})):
            target.result(command, params)
        self.assertEqual(history(), (False, False), "transport, selection and launching are no edits")
        target.result("set_track_name", {"track_index": 2, "name": "Rhodes"})
        target.result("create_arrangement_clip", {"track_index": 2, "start_time": 8, "length": 4})
        self.assertEqual(history(), (True, False))
        self.assertEqual(target.result("undo"), {"undone": True, "can_undo": True, "can_redo": True})
        self.assertEqual(target.result("get_arrangement_info")["tracks"][2]["clips"], [], "the new clip is gone")
        self.assertEqual(name(), "Rhodes", "one command, one step")
        target.result("undo")
        self.assertEqual((name(), history()), ("Keys", (False, True)))
        self.assertEqual(target.result("redo"), {"redone": True, "can_undo": True, "can_redo": True})
        self.assertEqual(name(), "Rhodes")
        self.assertEqual(target.result("get_session_info")["selected_track"], 3, "the selection is not undone")
        target.result("set_track_mute", {"track_index": 0, "mute": True})
        self.assertEqual(history(), (True, False), "a new edit drops what could be redone")

    def test_each_kind_of_edit_is_undone(self):
        t = lambda i: ("get_track_info", {"track_index": i})  # noqa: E731
        notes = ("get_clip_notes", {"track_index": 0, "clip_index": 0})
        rows = (
            ("set_track_volume", {"track_index": 1, "volume": 0.2}, t(1), "volume"),
            ("set_device_parameter", {"track_index": 2, "device_index": 1, "parameter_index": 2, "value": 9},
             ("get_device_parameters", {"track_index": 2, "device_index": 1}), "parameters/2/value"),
            ("delete_device", {"track_index": 3, "device_index": 1}, t(3), "devices"),
            ("set_clip_notes", {"track_index": 0, "clip_index": 0, "notes": [[60, 0, 1, 100]]}, notes, "notes"),
            ("set_session_clip_audio", {"track_index": 4, "clip_index": 1, "gain": 0.9},
             ("get_clip_notes", {"track_index": 4, "clip_index": 1}), "gain"),
            ("load_drum_pad", {"track_index": 0, "pad_note": 50, "item_uri": "query:Instruments#Drift"},
             ("get_device_parameters", {"track_index": 0, "device_index": 0}), "drum_pads"),
            ("scene_action", {"action": "delete", "scene_index": 2}, ("get_session_info", {}), "scenes"),
            ("delete_track", {"track_index": 4}, ("get_session_info", {}), "track_count"),
            ("jump_to_cue", {"action": "delete", "index": 1}, ("get_arrangement_info", {}), "cue_points"),
        )
        target = self.fresh()
        for command, params, (getter, getter_params), path, in rows:
            with self.subTest(command=command):
                before = at(target.result(getter, getter_params), path)
                target.result(command, params)
                self.assertNotEqual(at(target.result(getter, getter_params), path), before)
                self.assertIs(target.result("undo")["undone"], True)
                self.assertEqual(at(target.result(getter, getter_params), path), before)

    def test_capture_midi_lands_on_the_selected_midi_track(self):
        target = self.fresh()
        target.result("select_track", {"track_index": 1})
        self.assertEqual(target.result("capture_midi"), {"captured": True, "track_index": 1, "clip_index": 0})
        captured = target.result("get_clip_notes", {"track_index": 1, "clip_index": 0})
        self.assertEqual((captured["name"], len(captured["notes"])), ("Captured", 4))
        target.result("select_track", {"track_index": 4})
        self.assertEqual(target.result("capture_midi"), {"captured": False}, "an audio track captures nothing")

    def test_browser_lists_and_loads(self):
        target = self.fresh()
        tree = target.result("get_browser_tree", {"category_type": "Instruments"})
        operator = [c for c in tree["categories"][0]["children"] if c["name"] == "Operator"][0]
        self.assertEqual((operator["is_folder"], operator["is_loadable"], operator["is_device"]), (True, True, True))
        self.assertEqual([c["name"] for c in operator["children"]], ["Bass - Deep.adv", "Keys - Electric.adv"])
        everything = target.result("get_browser_tree", {"category_type": "all"})["categories"]
        self.assertEqual([c["name"] for c in everything], ["Instruments", "Audio Effects", "MIDI Effects", "Drums",
                                                           "Sounds", "Samples", "Max for Live"])
        shots = target.result("get_browser_items_at_path", {"path": "samples/ONE SHOTS"})
        self.assertEqual(shots["name"], "One Shots")
        kick = shots["items"][0]
        self.assertEqual((kick["name"], kick["is_device"], kick["is_loadable"]), ("Kick 01.wav", False, True))
        rows = (
            ("load_browser_item", {"track_index": 1, "item_uri": "query:Instruments#Wavetable:Pad%20-%20Glass.adv"},
             {"loaded": True, "track_index": 1, "device_index": 0, "name": "Pad - Glass"},
             ["Pad - Glass", "Saturator", "Compressor"], "an instrument replaces the instrument"),
            ("load_browser_item", {"track_index": 1, "item_uri": "query:MIDI%20Effects#Arpeggiator"},
             {"loaded": True, "track_index": 1, "device_index": 0, "name": "Arpeggiator"},
             ["Arpeggiator", "Pad - Glass", "Saturator", "Compressor"], "a MIDI effect goes first"),
            ("load_browser_item", {"track_index": 1, "item_uri": "query:Audio%20Effects#Delay:Slapback.adv"},
             {"loaded": True, "track_index": 1, "device_index": 4, "name": "Slapback"},
             ["Arpeggiator", "Pad - Glass", "Saturator", "Compressor", "Slapback"], "an audio effect goes last"),
        )
        for command, params, reply, chain, why in rows:
            with self.subTest(why):
                self.assertEqual(target.result(command, params), reply)
                self.assertEqual([d["name"] for d in target.result("get_track_info", {"track_index": 1})["devices"]],
                                 chain)
        self.assertEqual(target.result("get_session_info")["selected_track"], 0, "loading leaves the selection")
        loaded = target.result("load_drum_pad", {"track_index": 0, "pad_note": 40,
                                                 "item_uri": "query:Samples#One%20Shots:Snare%2001.wav"})
        self.assertEqual(loaded, {"loaded": True, "track_index": 0, "pad_note": 40, "name": "Snare 01"})
        pads = target.result("get_device_parameters", {"track_index": 0, "device_index": 0})["drum_pads"]
        self.assertIn({"note": 40, "name": "Snare 01", "is_empty": False}, pads)

    def test_clip_envelopes_are_written_read_and_cleared(self):
        target = self.fresh()
        cutoff = {"track_index": 1, "clip_index": 1, "target": "device", "device_index": 0, "parameter_index": 1}
        untouched = target.result("get_clip_envelope", dict(cutoff, steps=3))
        self.assertEqual((untouched["has_envelope"], untouched["values"], untouched["name"]),
                         (False, [0.6, 0.6, 0.6], "F1 Freq"), "no envelope reads as the parameter's value")
        self.assertEqual(target.result("set_clip_envelope", dict(cutoff, values=[0, 1, 0.5])),
                         {"has_envelope": True, "points": 3})
        self.assertEqual(target.result("set_clip_envelope", {"track_index": 1, "clip_index": 1, "target": "pan",
                                                             "values": [-3, 3]}), {"has_envelope": True, "points": 2})
        read = target.result("get_clip_envelope", dict(cutoff, steps=5))
        self.assertEqual((read["has_envelope"], read["steps"], read["length"], read["min"], read["max"]),
                         (True, 5, 8, 0, 1))
        self.assertEqual([round(v, 9) for v in read["values"]], [0, 0.5, 1, 0.75, 0.5], "straight lines between points")
        pan = target.result("get_clip_envelope", {"track_index": 1, "clip_index": 1, "target": "pan", "steps": 2})
        self.assertEqual(pan["values"], [-1, 1], "points are held to the control's range")
        self.assertEqual(target.result("get_clip_notes", {"track_index": 1, "clip_index": 1})["envelopes"],
                         ["device:0:1", "pan"])
        self.assertEqual(target.result("set_clip_envelope", dict(cutoff, clear=True)),
                         {"has_envelope": False, "cleared": True})
        self.assertEqual(target.result("set_clip_envelope", dict(cutoff, clear=True))["cleared"], False)
        self.assertEqual(target.result("get_clip_notes", {"track_index": 1, "clip_index": 1})["envelopes"], ["pan"])
        states = [(action, target.result("automation_transport", {"action": action})["automation_arm"])
                  for action in ("status", "arm_toggle", "arm_off", "arm_on", "re_enable")]
        self.assertEqual(states, [("status", False), ("arm_toggle", True), ("arm_off", False), ("arm_on", True),
                                  ("re_enable", True)])

    def test_cue_points_are_set_named_moved_and_jumped_to(self):
        target = self.fresh()
        cues = lambda reply: [(c["name"], c["time"]) for c in reply["cue_points"]]  # noqa: E731
        target.result("set_song_time", {"time": 20})
        rows = (
            ({"action": "next"}, 48, None, "next from beat 20"),
            ({"action": "prev"}, 16, None, "previous"),
            ({"action": "toggle", "time": 8, "name": "Pickup"}, 16, ("Pickup", 8), "toggle adds"),
            ({"action": "rename", "time": 8, "name": "Lift"}, 16, ("Lift", 8), "rename at a time"),
            ({"action": "move", "name": "Lift", "new_time": 100}, 16, ("Lift", 100), "move by name"),
            ({"action": "jump", "index": 4}, 100, ("Lift", 100), "jump by index"),
            ({"action": "toggle", "time": 100.02}, 100, None, "toggle near a cue removes it"),
        )
        for params, position, cue, why in rows:
            with self.subTest(why):
                reply = target.result("jump_to_cue", params)
                self.assertEqual(reply["current_song_time"], position)
                if cue is not None:
                    self.assertIn(cue, cues(reply))
        after = target.result("get_arrangement_info")
        self.assertEqual(cues(after), [("Intro", 0), ("Verse", 16), ("Chorus", 48), ("Breakdown", 80), ("Outro", 112)])
        self.assertEqual([c["index"] for c in after["cue_points"]], [0, 1, 2, 3, 4])
        self.assertEqual(cues(target.result("jump_to_cue", {"action": "delete", "name": "Verse"}))[1], ("Chorus", 48))

    def test_arrangement_clips_are_placed_edited_and_read(self):
        target = self.fresh()
        lane = lambda t: [(c["name"], c["start_time"], c["end_time"]) for c in  # noqa: E731
                          target.result("get_arrangement_info")["tracks"][t]["clips"]]
        target.result("set_clip_envelope", {"track_index": 1, "clip_index": 1, "values": [0.2, 0.9]})
        self.assertEqual(target.result("copy_scene_to_arrangement", {"scene_index": 1, "start_time": 64, "bars": 4}),
                         {"scene_index": 1, "start_time": 64, "length": 16, "clips_created": 4})
        bass = target.result("get_arrangement_clip_detail", {"track_index": 1, "clip_index": 0})
        self.assertEqual((bass["name"], bass["start_time"], bass["end_time"], len(bass["notes"])),
                         ("Bass Verse", 64, 80, 16), "an 8-beat loop copied over 16 beats repeats its notes")
        self.assertEqual(bass["envelopes"], ["volume"], "its envelope comes along")
        self.assertEqual(target.result("copy_scene_to_arrangement", {"scene_index": 3, "start_time": 0, "bars": 1,
                                                                     "track_index": 2})["clips_created"], 1)
        self.assertEqual(lane(2), [("Chords B", 0, 4), ("Chords A", 64, 80)], "cut to one bar, in time order")
        rows = (
            ("move_arrangement_clip", {"track_index": 0, "clip_index": 1, "start_time": 96},
             {"track_index": 0, "clip_index": 2, "start_time": 96}, 0,
             [("Intro Beat", 0, 16), ("Verse Beat", 64, 80), ("Verse Beat", 96, 128)], "moved later"),
            ("move_arrangement_clip", {"track_index": 2, "clip_index": 0, "target_track_index": 3},
             {"track_index": 3, "clip_index": 0, "start_time": 0}, 3, [("Chords B", 0, 4)], "to another track"),
            ("duplicate_arrangement_clip", {"track_index": 3, "clip_index": 0},
             {"track_index": 3, "clip_index": 1, "start_time": 4}, 3, [("Chords B", 0, 4), ("Chords B", 4, 8)],
             "right after itself"),
            ("resize_arrangement_clip", {"track_index": 3, "clip_index": 1, "end_time": 6},
             {"track_index": 3, "clip_index": 1, "length": 2, "end_time": 6}, 3,
             [("Chords B", 0, 4), ("Chords B", 4, 6)], "to an end time"),
            ("delete_arrangement_clip", {"track_index": 3, "clip_index": 0},
             {"deleted": True, "track_index": 3, "clip_index": 0}, 3, [("Chords B", 4, 6)], "deleted"),
            ("create_arrangement_clip", {"track_index": 3, "start_time": 2, "length": 1, "name": "Hit",
                                         "notes": [[60, 0, 0.5, 100]]},
             {"track_index": 3, "clip_index": 0, "start_time": 2, "length": 1}, 3, [("Hit", 2, 3), ("Chords B", 4, 6)],
             "created with notes"),
        )
        for command, params, reply, track, clips, why in rows:
            with self.subTest(why):
                self.assertEqual(target.result(command, params), reply)
                self.assertEqual(lane(track), clips)
        grown = target.result("resize_arrangement_clip", {"track_index": 0, "clip_index": 0, "length": 32})
        self.assertEqual(grown["end_time"], 32)
        detail = target.result("get_arrangement_clip_detail", {"track_index": 0, "clip_index": 0})
        self.assertEqual((len(detail["notes"]), detail["notes"][-1]["start_time"]), (64, 31.5),
                         "a longer clip repeats its notes")
        self.assertEqual(target.result("mute_arrangement_clip", {"track_index": 0, "clip_index": 0}), {"muted": True})
        target.result("set_arrangement_clip_notes", {"track_index": 3, "clip_index": 0, "notes": [[62, 0.5, 0.25, 90]]})
        hit = target.result("get_arrangement_clip_detail", {"track_index": 3, "clip_index": 0})
        self.assertEqual(hit["notes"], [{"pitch": 62, "start_time": 0.5, "duration": 0.25, "velocity": 90,
                                         "mute": False}])
        vox = target.result("set_arrangement_clip_audio", {"track_index": 4, "clip_index": 0, "gain": 0.6,
                                                           "warp_mode": "tones"})
        self.assertEqual((vox["gain"], vox["warp_mode"], vox["start_time"], vox["end_time"]), (0.6, "tones", 32, 40))

    def test_a_client_leaving_mid_request_harms_nothing(self):
        target = self.fresh()
        half = target.connect()
        half.send_raw(b'{"params":{"track_index":2,"mute":true},')
        half.close()
        whole = target.connect()
        whole.send_raw(b'{"params":{"mute":true,"track_index":3},"type":"set_track_mute"}')
        whole.close()  # gone before the reply
        self.assertTrue(eventually(lambda: target.result("get_track_info", {"track_index": 3})["mute"]),
                        "a complete request is carried out even when its client has left")
        self.assertIs(target.result("get_track_info", {"track_index": 2})["mute"], False,
                      "half a request does nothing")
        self.assertTrue(target.running())
        self.assertEqual(target.stop(), 0, "it still stops cleanly")


class SimulatorProtocol(Checks, unittest.TestCase):
    TARGET = SIM


class ScriptProtocol(Checks, unittest.TestCase):
    """On the stand-in's default timing, Live's: a display tick every 100 ms and the 10 ms timer."""

    TARGET = SCRIPT


class ScriptOnDisplayTicksOnly(Targets, unittest.TestCase):
    """A Live without the fast timer: the script serves only at its 100 ms display ticks. A few
    representative checks: reads, changes, malformed input, requests split and back to back."""

    TARGET = SCRIPT
    EXTRA_ARGS = ("--tick-ms", "100", "--no-timer")
    test_reads_give_the_members_the_bridge_reads = Checks.test_reads_give_the_members_the_bridge_reads
    test_capture_midi_lands_on_the_selected_midi_track = Checks.test_capture_midi_lands_on_the_selected_midi_track
    test_malformed_requests_are_answered_and_never_fatal = Checks.test_malformed_requests_are_answered_and_never_fatal
    test_requests_split_or_back_to_back_are_each_answered_once = \
        Checks.test_requests_split_or_back_to_back_are_each_answered_once
    test_a_client_leaving_mid_request_harms_nothing = Checks.test_a_client_leaving_mid_request_harms_nothing


if __name__ == "__main__":
    unittest.main()
