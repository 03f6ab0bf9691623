# The script's pushed state, in this process: the script on its stand-in host (ticks given by
# the test, the push's clock a fake one the test moves) sends its datagrams to a UDP socket of
# the test on 127.0.0.1. What each change sends, the pace of the position, meters and heartbeat,
# meters and slots of a large set cut into datagrams the bridge reads whole, seq, send errors
# kept out of Live, the stand-in's rule that no listener may change the set, and that every
# listener goes with what it watched and at disconnect.
import json
import os
import socket
import time
import unittest
from unittest import mock

from tests.bridge_secret import SecretHome
from tests.targets import Connection, proven
from Corvalink import limits, push, views
from Corvalink.push.sender import DatagramSender, encode
from Corvalink.surface import CorvalinkSurface
from Live import _base, _listeners
from standin.demo_set import demo_description, generic_description
from standin.host import FakeLive
from standin.set_builder import build_song

DEADLINE = 10.0  # seconds a take waits for datagrams already sent (loopback: at once, unless busy)
SONG_MEMBERS = {"is_playing", "tempo", "current_song_time", "loop", "loop_start", "loop_length", "metronome",
                "record_mode"}
CHANGE_REFUSED = "Changes cannot be triggered by notifications"


class FakeClock(object):
    def __init__(self):
        self.now = 1000.0

    def __call__(self):
        return self.now


class Receiver(object):
    """The bridge's end of the push: a UDP socket on 127.0.0.1 that keeps every datagram."""

    def __init__(self, test):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        test.addCleanup(self.sock.close)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 20)
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.datagrams = []  # every datagram taken, in order
        self.sources = set()  # the addresses they came from

    def take(self, sender):
        """The messages that came since the last take: every one the sender has sent by now."""
        got = []
        deadline = time.monotonic() + DEADLINE
        while len(self.datagrams) + len(got) < sender.sent:
            self.sock.settimeout(max(0.001, deadline - time.monotonic()))
            try:
                data, source = self.sock.recvfrom(65536)
            except socket.timeout:
                break
            got.append(data)
            self.sources.add(source)
        self.datagrams.extend(got)
        return [json.loads(d.decode("utf-8")) for d in got]


def track_objects(t):
    """A track and what hangs from it, as far as listeners go."""
    mixer = t.mixer_device
    objects = [t, mixer, mixer.volume, mixer.panning] + list(mixer.sends)
    for d in t.devices:
        objects += [d] + list(d.parameters)
    for slot in t.clip_slots:
        objects.append(slot)
        if slot.has_clip:
            objects.append(slot.clip)
    return objects


def set_objects(song):
    objects = [song, song.view]
    for t in list(song.tracks) + list(song.return_tracks) + [song.master_track]:
        objects += track_objects(t)
    return objects + list(song.scenes) + list(song.cue_points)


def listeners_on(objects):
    return sum(_listeners.count(o) for o in objects)


class PushOnStandIn(unittest.TestCase):
    """The script on a paused host, pushing to self.rx; the first tick's song state taken."""

    def start(self, description=None, **surface_options):
        self.home = SecretHome()
        self.addCleanup(self.home.remove)
        environ = mock.patch.dict(os.environ, self.home.environ())
        environ.start()
        self.addCleanup(environ.stop)
        self.log = []
        _base.set_owner_thread(None)  # the set is built here, off Live's thread
        self.addCleanup(_base.set_owner_thread, None)
        self.rx = Receiver(self)
        song = build_song(description or demo_description())
        self.host = FakeLive(song, log=self.log.append, ticking=False)
        self.addCleanup(self.host.stop)
        options = dict({"port": 0, "push_port": self.rx.port}, **surface_options)
        self.surface = self.host.start(lambda c: CorvalinkSurface(c, **options))
        self.pusher = self.surface._pusher
        self.clock = FakeClock()
        if self.pusher is not None:
            self.pusher._clock = self.clock
            self.tick()
            first = self.take()
            self.assertEqual([(m["t"], m["seq"]) for m in first], [("song", 1)], "the first tick tells the transport")
        return self.host.song

    def tick(self, seconds=0.0):
        self.clock.now += seconds
        self.host.tick()

    def take(self):
        return self.rx.take(self.pusher.sender)

    def changed(self, change):
        """The messages of the tick after change(song) ran on Live's thread."""
        self.host.call(lambda: change(self.host.song))
        self.tick()
        return self.take()

    def assert_log_clean(self):
        self.assertEqual([line for line in self.log if "Traceback" in line or "push failed" in line], [])


def _set(path, value):
    """A change that sets song.<path> = value."""
    *way, last = path.split(".")

    def change(song):
        target = song
        for step in way:
            target = target[int(step)] if step.isdigit() else getattr(target, step)
        setattr(target, last, value)
    return change


class WhatEachChangeSends(PushOnStandIn):
    def test_each_change_sends_its_message_at_the_next_tick(self):
        song = self.start()
        colour = self.host.call(lambda: {(t, c): views.clip_slot_info(song.tracks[t], c)["color"]
                                        for t, c in ((0, 0), (1, 1), (1, 3), (3, 0))})
        new_clip_colour = self.host.call(lambda: views.track_info(song, song.tracks[0], 0)["color"])

        def slot(track, scene, playing, name, color, has_clip=True):
            j = {"track": track, "scene": scene, "has_clip": has_clip, "is_playing": playing,
                 "is_triggered": False, "is_recording": False}
            if has_clip:
                j.update({"name": name, "color": color})
            return j

        def mixer(*tracks, **master):
            j = {"t": "mixer", "tracks": list(tracks)}
            if master:
                j["master"] = master
            return j

        # (what, change on Live's thread or a command of the script, messages of that tick; a
        # song message lists the members it checks, the others are compared whole without seq).
        # The rows run in order on one set: Drums, Bass, Keys, Pads, Vocals; scene 0 selected.
        rows = (
            ("play", lambda s: s.start_playing(), [{"t": "song", "is_playing": True}]),
            ("tempo", _set("tempo", 133.0), [{"t": "song", "tempo": 133.0, "is_playing": True}]),
            ("loop switched on", _set("loop", True), [{"t": "song", "loop": True}]),
            ("clip fired", lambda s: s.tracks[1].clip_slots[3].fire(),
             [{"t": "slots", "slots": [slot(1, 3, True, "Bass Chorus", colour[1, 3])]}]),
            ("another clip of the track fired", lambda s: s.tracks[1].clip_slots[1].fire(),
             [{"t": "slots", "slots": [slot(1, 1, True, "Bass Verse", colour[1, 1]),
                                       slot(1, 3, False, "Bass Chorus", colour[1, 3])]}]),
            ("clip stopped", lambda s: s.tracks[1].clip_slots[1].stop(),
             [{"t": "slots", "slots": [slot(1, 1, False, "Bass Verse", colour[1, 1])]}]),
            ("clip renamed", _set("tracks.0.clip_slots.0.clip.name", "Kick Intro"),
             [{"t": "slots", "slots": [slot(0, 0, False, "Kick Intro", colour[0, 0])]}]),
            ("clip created", lambda s: s.tracks[0].clip_slots[6].create_clip(4.0),
             [{"t": "slots", "slots": [slot(0, 6, False, "", new_clip_colour)]}]),
            ("the new clip renamed", _set("tracks.0.clip_slots.6.clip.name", "Fill"),
             [{"t": "slots", "slots": [slot(0, 6, False, "Fill", new_clip_colour)]}]),
            ("clip deleted", lambda s: s.tracks[0].clip_slots[6].delete_clip(),
             [{"t": "slots", "slots": [slot(0, 6, False, None, None, has_clip=False)]}]),
            ("volume moved", _set("tracks.2.mixer_device.volume.value", 0.5),
             [mixer({"index": 2, "volume": 0.5, "volume_db": -14.0, "volume_str": "-14.0 dB"})]),
            ("mute, then a send moved", lambda s: (setattr(s.tracks[3], "mute", True),
                                                  setattr(s.tracks[3].mixer_device.sends[1], "value", 0.6)),
             [mixer({"index": 3, "sends": [0.4, 0.6], "mute": True})]),
            ("armed, soloed, panned", lambda s: (setattr(s.tracks[4], "arm", True), setattr(s.tracks[0], "solo", True),
                                                 setattr(s.tracks[4].mixer_device.panning, "value", -0.5)),
             [mixer({"index": 0, "solo": True}, {"index": 4, "panning": -0.5, "arm": True})]),
            ("master volume", _set("master_track.mixer_device.volume.value", 0.7),
             [mixer(volume=0.7, panning=0.0)]),
            ("a command's change goes in the tick that carries it out",
             {"type": "set_track_volume", "params": {"track_index": 1, "volume": 0.25}},
             [mixer({"index": 1, "volume": 0.25, "volume_db": -24.0, "volume_str": "-24.0 dB"})]),
            ("undo, by command", {"type": "undo", "params": {}},
             [mixer({"index": 1, "volume": 0.78, "volume_db": -2.8, "volume_str": "-2.8 dB"})]),
            ("track renamed", _set("tracks.3.name", "Strings"), [{"t": "structure", "what": ["tracks"]}]),
            ("track recoloured", _set("tracks.3.color_index", 30), [{"t": "structure", "what": ["tracks"]}]),
            ("device switched off", _set("tracks.0.devices.1.parameters.0.value", 0.0),
             [{"t": "structure", "what": ["devices"]}]),
            ("device removed", lambda s: s.tracks[0].delete_device(2), [{"t": "structure", "what": ["devices"]}]),
            ("scene renamed", _set("scenes.2.name", "Lift"), [{"t": "structure", "what": ["scenes"]}]),
            ("track added, and selected", lambda s: s.create_audio_track(-1),
             [{"t": "structure", "what": ["tracks"]}, {"t": "selection", "selected_track": 5, "selected_scene": 0}]),
            ("the new track's fader", _set("tracks.5.mixer_device.volume.value", 0.6),
             [mixer({"index": 5, "volume": 0.6, "volume_db": -10.0, "volume_str": "-10.0 dB"})]),
            ("scene selected", lambda s: setattr(s.view, "selected_scene", s.scenes[3]),
             [{"t": "selection", "selected_track": 5, "selected_scene": 3}]),
            ("scene added", lambda s: s.create_scene(-1), [{"t": "structure", "what": ["scenes"]}]),
            ("scene fired", lambda s: s.scenes[0].fire(),
             [{"t": "selection", "selected_track": 5, "selected_scene": 0},
              {"t": "slots", "slots": [slot(0, 0, True, "Kick Intro", colour[0, 0]),
                                       slot(3, 0, True, "Pad Intro", colour[3, 0])]}]),
            ("stop", lambda s: s.stop_playing(),
             [{"t": "song", "is_playing": False},
              {"t": "slots", "slots": [slot(0, 0, False, "Kick Intro", colour[0, 0]),
                                       slot(3, 0, False, "Pad Intro", colour[3, 0])]}]),
            ("a track deleted", lambda s: s.delete_track(1), [{"t": "structure", "what": ["tracks"]}]),
            ("the fader of the track that moved up", _set("tracks.1.mixer_device.volume.value", 0.45),
             [mixer({"index": 1, "volume": 0.45, "volume_db": -16.0, "volume_str": "-16.0 dB"})]),
            ("a scene inserted first", lambda s: s.create_scene(0), [{"t": "structure", "what": ["scenes"]}]),
            ("a clip that moved down a scene", lambda s: s.tracks[0].clip_slots[1].fire(),
             [{"t": "song", "is_playing": True},
              {"t": "slots", "slots": [slot(0, 1, True, "Kick Intro", colour[0, 0])]}]),
            ("stopped again", lambda s: s.stop_playing(),
             [{"t": "song", "is_playing": False},
              {"t": "slots", "slots": [slot(0, 1, False, "Kick Intro", colour[0, 0])]}]),
            ("a change that changes nothing", _set("tempo", 133.0), []),
        )
        conn = proven(self.surface.port, self.home.secret, self.host.tick)
        self.addCleanup(conn.close)
        for what, change, expected in rows:
            with self.subTest(what):
                if isinstance(change, dict):
                    conn.send_raw(json.dumps(change))
                    self.tick()
                    self.assertEqual(conn.read_reply(timeout=5.0)["status"], "success")
                    got = self.take()
                else:
                    got = self.changed(change)
                # The clock stands still: no meters or position are due, only what changed.
                self.assertEqual([m["t"] for m in got], [e["t"] for e in expected])
                for message, wanted in zip(got, expected):
                    body = dict(message)
                    del body["seq"]
                    if wanted["t"] == "song":
                        self.assertEqual(set(body), SONG_MEMBERS | {"t"})
                        self.assertEqual({k: body[k] for k in wanted}, wanted)
                    else:
                        self.assertEqual(body, wanted)
        self.assert_log_clean()

    def test_the_position_meters_and_heartbeat_keep_their_pace(self):
        song = self.start()
        self.host.call(lambda: song.tracks[0].clip_slots[0].fire())
        sent = []  # (fake time, kind)
        for _ in range(100):  # a second of Live's fast timer
            self.tick(0.01)
            sent += [(self.clock.now, m["t"]) for m in self.take()]
        self.host.call(lambda: song.stop_playing())
        for _ in range(35):  # three and a half seconds of display ticks alone
            self.tick(0.1)
            sent += [(self.clock.now, m["t"]) for m in self.take()]

        def times(kind, since, until):
            return [t for t, k in sent if k == kind and since <= t < until]

        start, stop = 1000.0, 1001.0
        for kind in ("song", "meters"):
            with self.subTest("%s while playing" % kind):
                playing = times(kind, start, stop + 0.005)
                gaps = [round(b - a, 6) for a, b in zip(playing, playing[1:])]
                self.assertGreaterEqual(min(gaps), limits.POSITION_INTERVAL, "at most 20 a second")
                self.assertLessEqual(max(gaps), limits.POSITION_INTERVAL + 0.01, "at the next tick once due")
        with self.subTest("after the stop"):
            self.assertEqual(len(times("meters", stop + 0.005, stop + 4)), 1, "silence goes once, then nothing")
            resting = times("song", stop + 0.005, stop + 4)
            self.assertEqual(len(resting), 1 + 3, "the stop, then the heartbeat every second")
            self.assertEqual([round(b - a, 6) for a, b in zip(resting, resting[1:])], [limits.HEARTBEAT_INTERVAL] * 3)

    def test_a_send_error_is_kept_out_of_live_and_shows_as_a_gap_in_seq(self):
        self.start()

        class Failing(object):
            def __init__(self, error):
                self.error = error

            def sendto(self, data, address):
                raise self.error

        sender = self.pusher.sender
        real = sender._sock
        errors = (BlockingIOError(11, "send buffer full"), ConnectionRefusedError(111, "nobody listens"),
                  OSError(105, "no buffer space"))
        tempo = 100.0
        for error in errors:
            with self.subTest(type(error).__name__):
                before = sender.seq
                sender._sock = Failing(error)
                tempo += 1
                self.assertEqual(self.changed(_set("tempo", tempo)), [])
                sender._sock = real
                tempo += 1
                after = self.changed(_set("tempo", tempo))
                self.assertEqual([(m["t"], m["seq"], m["tempo"]) for m in after], [("song", before + 2, tempo)])
        self.assertEqual(sender.lost, len(errors))
        self.assert_log_clean()


class ThePortPushesComeFrom(PushOnStandIn):
    def test_the_proven_bridge_is_told_the_port_every_datagram_comes_from(self):
        rows = (("pushing", {}, True), ("pushing nothing: no port", {"push_state": False}, False))
        for why, options, pushing in rows:
            with self.subTest(why):
                self.start(**options)
                try:
                    conn = Connection(self.surface.port)
                    self.addCleanup(conn.close)
                    told = conn.handshake(self.home.secret, self.host.tick)["result"]["push_port"]
                    if not pushing:
                        self.assertEqual(told, 0)
                        continue
                    self.assertNotEqual(told, 0)
                    self.changed(_set("tempo", 99.0))
                    self.assertEqual(self.rx.sources, {("127.0.0.1", told)}, "every datagram, the first included")
                finally:
                    self.host.stop()


class NoListenerChangesTheSet(PushOnStandIn):
    """The stand-in's listeners keep Live's rules, so the script's are held to them."""

    def test_a_change_from_within_a_notification_is_refused(self):
        song = self.start(push_state=False)
        rows = (
            ("a property", lambda s: setattr(s, "metronome", True), lambda s: s.metronome, False),
            ("a list of the set", lambda s: s.create_scene(-1), lambda s: len(s.scenes), 8),
            ("a launch", lambda s: s.tracks[0].clip_slots[0].fire(), lambda s: s.tracks[0].playing_slot_index, -1),
            ("the selection", lambda s: setattr(s.view, "selected_scene", s.scenes[2]),
             lambda s: s.scenes.index(s.view.selected_scene), 0),
            ("an undo", lambda s: s.undo(), lambda s: s.tracks[1].name, "Renamed"),
        )
        self.host.call(lambda: (song.begin_undo_step(), setattr(song.tracks[1], "name", "Renamed"),
                                song.end_undo_step()))
        for what, change, read, unchanged in rows:
            with self.subTest(what):
                seen = []

                def listener():
                    try:
                        change(song)
                        seen.append("changed")
                    except RuntimeError as e:
                        seen.append(str(e))

                self.host.call(lambda: song.add_tempo_listener(listener))
                self.host.call(lambda: setattr(song, "tempo", song.tempo + 1))
                self.host.call(lambda: song.remove_tempo_listener(listener))
                self.assertEqual(seen, [CHANGE_REFUSED])
                self.assertEqual(self.host.call(lambda: read(song)), unchanged)
        self.host.call(lambda: song.create_scene(-1))  # outside a notification it goes through
        self.assertEqual(self.host.call(lambda: len(song.scenes)), 9)

    def test_listeners_are_added_once_and_removed_once(self):
        song = self.start(push_state=False)

        def listener():
            pass

        track = self.host.call(lambda: song.tracks[0])
        self.host.call(lambda: track.add_name_listener(listener))
        self.assertTrue(self.host.call(lambda: track.name_has_listener(listener)))
        with self.assertRaises(RuntimeError):
            self.host.call(lambda: track.add_name_listener(listener))
        self.host.call(lambda: track.remove_name_listener(listener))
        with self.assertRaises(RuntimeError):
            self.host.call(lambda: track.remove_name_listener(listener))
        self.assertEqual(_listeners.count(track), 0)


class ListenersGoWithWhatTheyWatch(PushOnStandIn):
    def test_deleted_objects_keep_no_listener_and_disconnect_removes_the_rest(self):
        song = self.start()
        on_set = lambda: listeners_on(set_objects(song))  # noqa: E731
        self.assertEqual(self.host.call(on_set), self.host.call(self.pusher.listener_count))
        self.assertGreater(self.host.call(on_set), 200)
        # (what, the objects that go, deleting them)
        rows = (
            ("a clip", lambda s: [s.tracks[1].clip_slots[1].clip], lambda s: s.tracks[1].clip_slots[1].delete_clip()),
            ("a device", lambda s: [s.tracks[0].devices[1]] + list(s.tracks[0].devices[1].parameters),
             lambda s: s.tracks[0].delete_device(1)),
            ("a scene", lambda s: [s.scenes[4]] + [o for t in s.tracks for o in (t.clip_slots[4], t.clip_slots[4].clip)
                                                   if o is not None],
             lambda s: s.delete_scene(4)),
            ("a track", lambda s: track_objects(s.tracks[2]), lambda s: s.delete_track(2)),
        )
        gone = []
        for what, objects, delete in rows:
            with self.subTest(what):
                watched = self.host.call(lambda: objects(song))
                self.assertGreater(listeners_on(watched), 0)
                self.host.call(lambda: delete(song))
                self.tick()
                self.assertEqual(listeners_on(watched), 0)
                self.assertEqual(self.host.call(on_set), self.host.call(self.pusher.listener_count),
                                 "every listener on the set is one the script knows, once")
                gone += watched
        self.host.call(self.surface.disconnect)
        self.assertEqual(self.host.call(on_set), 0)
        self.assertEqual(listeners_on(gone), 0)
        self.assert_log_clean()


class AFailedTick(PushOnStandIn):
    def test_loses_no_watch_and_no_structure_notice(self):
        song = self.start()
        real = self.pusher._watch_tracks

        def refused(keep=True):
            self.pusher._watch_tracks = real
            raise RuntimeError("Live refused a read")

        self.pusher._watch_tracks = refused
        self.host.call(lambda: song.create_midi_track(-1))
        self.tick()
        self.assertEqual(self.take(), [], "the failed tick sends nothing")
        self.tick()
        self.assertEqual([m["t"] for m in self.take()], ["structure"], "the clients still learn of the track")
        on_set = lambda: listeners_on(set_objects(song))  # noqa: E731
        self.assertEqual(self.host.call(on_set), self.host.call(self.pusher.listener_count),
                         "the new track is watched")
        after = self.changed(_set("tracks.5.mute", True))
        self.assertEqual([(m["t"], m["tracks"][0]["index"]) for m in after], [("mixer", 5)])
        self.assertEqual(len([line for line in self.log if "push failed" in line]), 1)


class LargeSets(PushOnStandIn):
    """64 tracks all playing: meters and slots in datagrams the bridge reads whole."""

    def setUp(self):
        self.song = self.start(generic_description(64))

    def parts(self, messages, kind):
        return [m for m in messages if m["t"] == kind]

    def test_meters_fit_in_one_datagram_or_go_in_parts_that_cover_every_track_once(self):
        self.host.call(lambda: self.song.scenes[0].fire())
        self.take()
        for limit in (limits.MAX_DATAGRAM, 300):
            with self.subTest(limit=limit):
                self.pusher.sender.limit = limit
                already = len(self.rx.datagrams)
                self.tick(limits.METER_INTERVAL)
                meters = self.parts(self.take(), "meters")
                sizes = [len(d) for d in self.rx.datagrams[already:] if b'"t":"meters"' in d]
                self.assertTrue(all(size <= limit for size in sizes), sizes)
                self.assertEqual(len(meters) == 1, limit == limits.MAX_DATAGRAM, sizes)
                levels = []
                for part in meters:
                    self.assertEqual(part["first"], len(levels), "each part starts where the last ended")
                    levels += part["levels"]
                self.assertEqual(len(levels), 64)
                self.assertEqual([("master" in part) for part in meters], [False] * (len(meters) - 1) + [True])
                for pair in levels + [meters[-1]["master"]]:
                    for level in pair:
                        self.assertTrue(limits.METER_SILENCE < level <= 1.0 and round(level, 3) == level, pair)

    def test_a_scene_of_64_clips_goes_in_parts_and_seq_counts_every_datagram(self):
        got = self.changed(lambda s: s.scenes[0].fire())
        slots = self.parts(got, "slots")
        self.assertGreater(len(slots), 1, "too many for one datagram")
        self.assertTrue(all(len(d) <= limits.MAX_DATAGRAM for d in self.rx.datagrams))
        launched = [(s["track"], s["scene"], s["is_playing"]) for part in slots for s in part["slots"]]
        self.assertEqual(launched, [(t, 0, True) for t in range(64)], "every launched clip once, in track order")
        self.pusher.sender.limit = 300  # meters in parts too
        self.tick(limits.METER_INTERVAL)
        self.changed(lambda s: s.stop_playing())
        kinds = [json.loads(d)["t"] for d in self.rx.datagrams]
        self.assertGreater(kinds.count("meters"), 1)
        seqs = [json.loads(d)["seq"] for d in self.rx.datagrams]
        self.assertEqual(seqs, list(range(1, len(seqs) + 1)), "from 1, one more for each datagram of any kind")


class DatagramsWithinTheLimit(unittest.TestCase):
    def test_a_list_is_cut_at_the_limit_into_parts_that_cover_it_in_order(self):
        rx = Receiver(self)
        sender = DatagramSender(rx.port)
        self.addCleanup(sender.close)
        items = [encode("x" * (i % 9)) for i in range(23)]  # 2 to 10 bytes each
        tail = b',"master":[0.5,0.5]'
        for limit in range(80, 141, 6):  # room for the longest item with the tail
            for count in (0, 1, 5, 23):
                for numbered in (False, True):
                    with self.subTest(limit=limit, count=count, numbered=numbered):
                        already = len(rx.datagrams)
                        sender.limit = limit
                        sender.send_list("meters", "levels", items[:count], tail, numbered)
                        parts = rx.take(sender)
                        self.assertTrue(all(len(d) <= limit for d in rx.datagrams[already:]))
                        listed = []
                        for part in parts:
                            if numbered:
                                self.assertEqual(part["first"], len(listed))
                            listed += part["levels"]
                        self.assertEqual(listed, [json.loads(i) for i in items[:count]])
                        self.assertEqual([("master" in p) for p in parts], [False] * (len(parts) - 1) + [True])
        seqs = [json.loads(d)["seq"] for d in rx.datagrams]
        self.assertEqual(seqs, list(range(1, len(seqs) + 1)))


class PushPort(unittest.TestCase):
    def test_the_port_comes_from_the_environment_and_falls_back_to_the_default(self):
        rows = (("", 9879), ("9990", 9990), (" 9990 ", 9990), ("0", 9879), ("bridge", 9879), ("70000", 9879),
                ("-5", 9879))
        for text, port in rows:
            with self.subTest(text=text):
                with mock.patch.dict(os.environ, {limits.PUSH_PORT_ENV: text}):
                    self.assertEqual(push.configured_port(), port)


if __name__ == "__main__":
    unittest.main()
