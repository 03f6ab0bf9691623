# The demo set, as the simulator's: drums with a Drum Rack, bass, keys, pads and vocals with
# audio clips, two returns, eight scenes and five cue points; plus the generic N-track set.


def _note(pitch, start, duration, velocity):
    return {"pitch": pitch, "start_time": start, "duration": duration, "velocity": velocity}


def _beat(beats, with_snare):
    """Four on the floor with off-beat hats, a snare on 2 and 4 when asked."""
    notes = []
    b = 0.0
    while b < beats:
        notes.append(_note(36, b, 0.25, 110))
        notes.append(_note(42, b + 0.5, 0.125, 80))
        if with_snare and int(b) % 2 == 1:
            notes.append(_note(38, b, 0.25, 100))
        b += 1.0
    return notes


def _bassline(beats, root):
    steps = (0, 0, 7, 5)
    return [_note(root + steps[b % 4], float(b), 0.75, 96) for b in range(int(beats))]


def _chords(beats, roots):
    """One root-position triad per bar."""
    notes = []
    bar = 0
    while bar * 4.0 < beats:
        r = roots[bar % len(roots)]
        for interval in (0, 3, 7):
            notes.append(_note(r + interval, bar * 4.0, 3.5, 84))
        bar += 1
    return notes


def _clip(slot, name, length, color, notes):
    return {"slot": slot, "name": name, "length": length, "color_index": color, "notes": notes}


def _audio_clip(slot, name, length, color, frequency):
    return {"slot": slot, "name": name, "length": length, "color_index": color, "frequency": frequency}


def _drum_rack():
    named = ((36, "Kick"), (37, "Rim"), (38, "Snare"), (39, "Clap"), (42, "Closed Hat"), (44, "Pedal Hat"),
             (46, "Open Hat"), (49, "Crash"), (51, "Ride"))
    return {"name": "Drum Rack", "pads": [{"note": n, "name": name} for n, name in named],
            "variations": [[0, 0, 64, 0, 0, 0, 0, 127], [40, 20, 90, 10, 0, 0, 0, 127],
                           [100, 64, 30, 80, 20, 0, 0, 110]],
            "selected_variation": 0}


def _track(name, kind, color, volume, pan, sends, devices, clips):
    return {"name": name, "type": kind, "color_index": color, "volume": volume, "pan": pan, "sends": sends,
            "devices": devices, "clips": clips}


def demo_description():
    verse_roots = (57, 53, 48, 55)
    chorus_roots = (53, 55, 57, 57)
    drums = _track("Drums", "midi", 1, 0.85, 0.0, [0.12, 0.05], [_drum_rack(), "Vestra-A Mixer", "Glue Compressor"],
                   [_clip(0, "Intro Beat", 4, 1, _beat(4, False)), _clip(1, "Verse Beat", 4, 1, _beat(4, True)),
                    _clip(2, "Build Fill", 4, 2, _beat(4, True)), _clip(3, "Chorus Beat", 8, 1, _beat(8, True))])
    drums["arrangement"] = [
        {"start_time": 0.0, "name": "Intro Beat", "length": 16.0, "notes": _beat(16, False)},
        {"start_time": 16.0, "name": "Verse Beat", "length": 32.0, "notes": _beat(32, True)}]
    bass = _track("Bass", "midi", 9, 0.78, 0.0, [0.0, 0.0],
                  ["Analog", {"name": "Saturator", "on": False}, "Compressor"],
                  [_clip(1, "Bass Verse", 8, 9, _bassline(8, 33)), _clip(3, "Bass Chorus", 8, 10, _bassline(8, 29))])
    keys = _track("Keys", "midi", 16, 0.7, -0.15, [0.25, 0.1],
                  ["Wavetable", "EQ Eight", "Compressor", "Chorus-Ensemble", "Vestra-B Master Bus"],
                  [_clip(1, "Chords A", 16, 16, _chords(16, verse_roots)),
                   _clip(3, "Chords B", 16, 17, _chords(16, chorus_roots))])
    pads = _track("Pads", "midi", 24, 0.62, 0.2, [0.4, 0.15], ["Drift", "Auto Filter", "Reverb"],
                  [_clip(0, "Pad Intro", 16, 24, _chords(16, verse_roots)),
                   _clip(4, "Pad Swell", 16, 25, _chords(16, chorus_roots[:2]))])
    vocals = _track("Vocals", "audio", 40, 0.8, 0.0, [0.3, 0.2],
                    ["EQ Eight", "Compressor", "Vestra-Z Dynamic EQ", "Delay"],
                    [_audio_clip(1, "Vox Verse", 8, 40, 220.0), _audio_clip(3, "Vox Chorus", 8, 41, 330.0),
                     _audio_clip(5, "Vox Outro", 4, 42, 196.0)])
    vocals["arrangement"] = [{"start_time": 32.0, "name": "Vox Verse", "length": 8.0, "frequency": 220.0}]
    returns = [{"name": "A-Reverb", "type": "audio", "devices": ["Reverb"]},
               {"name": "B-Delay", "type": "audio", "devices": ["Delay", "EQ Eight"]}]
    cues = [{"name": "Intro", "time": 0.0}, {"name": "Verse", "time": 16.0}, {"name": "Chorus", "time": 48.0},
            {"name": "Breakdown", "time": 80.0}, {"name": "Outro", "time": 112.0}]
    return {"name": "demo", "tempo": 124.0, "signature_numerator": 4, "signature_denominator": 4,
            "scenes": ["Intro", "Verse", "Build", "Chorus", "Breakdown", "Outro", "", ""],
            "returns": returns, "tracks": [drums, bass, keys, pads, vocals], "cue_points": cues,
            "loop": {"enabled": False, "start": 16.0, "length": 32.0}}


def generic_description(count):
    """`count` tracks, every fourth one audio, each with three devices and clips; eight scenes."""
    tracks = []
    for i in range(count):
        audio = i % 4 == 3
        devices = ["EQ Eight", "Compressor", "Utility"] if audio else ["Operator", "EQ Eight", "Compressor"]
        if audio:
            clips = [_audio_clip(0, "Loop", 4, i % 70, 110.0 + (i % 12) * 20.0)]
        else:
            clips = [_clip(0, "Pattern A", 4, i % 70, _bassline(4, 36 + i % 24)),
                     _clip(1, "Pattern B", 8, i % 70, _bassline(8, 36 + i % 24))]
        tracks.append(_track("Track %d" % (i + 1), "audio" if audio else "midi", i % 70, 0.85, 0.0, [0.0, 0.0],
                             devices, clips))
    return {"name": "generic-%d" % count, "scenes": ["Scene %d" % s for s in range(1, 9)],
            "returns": [{"name": "A-Reverb", "devices": ["Reverb"]}, {"name": "B-Delay", "devices": ["Delay"]}],
            "tracks": tracks, "cue_points": [{"name": "Start", "time": 0.0}, {"name": "Middle", "time": 64.0}]}
