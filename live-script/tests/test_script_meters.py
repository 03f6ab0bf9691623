# The pushed meters of a set whose tracks do not all send audio: a MIDI track with no instrument
# sends MIDI out, Live refuses to give its stereo meters, and the other tracks' meters must still go,
# with that track silent in its place.
from Corvalink import limits
from standin.device_catalog import make_device
from tests.test_script_push import PushOnStandIn

NO_METER = "Tracks with MIDI output have no '%s' property!"

# (name, kind, devices, sends audio, why)
TRACKS = (
    ("Empty MIDI", "midi", [], False, "a new MIDI track, as Live's default set has two"),
    ("Arp and Chord", "midi", ["Arpeggiator", "Chord"], False, "MIDI effects alone still send MIDI"),
    ("Arp into Operator", "midi", ["Arpeggiator", "Operator"], True, "an instrument after the effects makes audio"),
    ("Rack", "midi", ["Instrument Rack", "EQ Eight"], True, "a rack of instruments is an instrument"),
    ("Vocals", "audio", [], True, "an audio track sends audio even with no device"),
)


def _description():
    tracks = [{"name": name, "type": kind, "devices": devices, "volume": 0.85,
               "clips": [{"slot": 0, "name": "Loop", "length": 4}]}
              for name, kind, devices, _, _ in TRACKS]
    return {"name": "mixed outputs", "scenes": ["One"], "tracks": tracks}


class MetersOfTracksWithMidiOutput(PushOnStandIn):
    def setUp(self):
        self.song = self.start(_description())
        self.host.call(lambda: self.song.scenes[0].fire())
        self.take()

    def meters(self):
        """The levels of the next meter reading: ([(left, right)] per track, master)."""
        self.tick(limits.METER_INTERVAL)
        got = [m for m in self.take() if m["t"] == "meters"]
        self.assertEqual(len(got), 1, "one meters message while clips play")
        return got[0]["levels"], got[0]["master"]

    def assert_sounding(self, levels, expected):
        """expected: (sounds, why) per track."""
        self.assertEqual(len(levels), len(TRACKS))
        for (name, _, _, _, _), pair, (sounds, why) in zip(TRACKS, levels, expected):
            with self.subTest(name, why=why):
                if sounds:
                    self.assertTrue(all(limits.METER_SILENCE < v <= 1.0 for v in pair), pair)
                else:
                    self.assertEqual(pair, [0.0, 0.0], "no audio out reads as silence")

    def test_the_stand_in_refuses_stereo_meters_as_live_does(self):
        for i, (name, _, _, audio, why) in enumerate(TRACKS):
            track = self.host.call(lambda: self.song.tracks[i])
            with self.subTest(name, why=why):
                self.assertEqual(self.host.call(lambda: (track.has_audio_output, track.has_midi_output)),
                                 (audio, not audio))
                for meter in ("output_meter_left", "output_meter_right"):
                    if audio:
                        self.assertGreater(self.host.call(lambda: getattr(track, meter)), limits.METER_SILENCE)
                        continue
                    with self.assertRaises(RuntimeError) as refused:
                        self.host.call(lambda: getattr(track, meter))
                    self.assertEqual(str(refused.exception), NO_METER % meter)

    def test_tracks_with_midi_output_read_silent_and_never_stop_the_others(self):
        levels, master = self.meters()
        self.assert_sounding(levels, [(audio, why) for _, _, _, audio, why in TRACKS])
        self.assertTrue(all(limits.METER_SILENCE < v for v in master), master)

        # The chain decides at each reading: an instrument put on the empty track makes it sound,
        # the one taken off the Arpeggiator's track leaves MIDI.
        def swap(song):
            song.tracks[0]._devices.append(make_device("Operator"))
            song.tracks[2].delete_device(1)

        self.host.call(lambda: swap(self.song))
        levels, _ = self.meters()
        self.assert_sounding(levels, [(True, "an instrument came"), (False, "still MIDI effects alone"),
                                      (False, "its instrument went"), (True, "unchanged"), (True, "unchanged")])
        self.assert_log_clean()
