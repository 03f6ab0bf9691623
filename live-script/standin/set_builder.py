# Builds a stand-in Live set from a set description: the simulator's format (name, tempo,
# signature, scenes, returns, tracks with devices, clips, notes and arrangement clips, cue
# points, loop), so that the stand-in and the simulator can serve the same set.
import array
import atexit
import math
import os
import shutil
import sys
import tempfile
import wave

from Live.Clip import Clip, MidiNoteSpecification
from Live.Scene import Scene
from Live.Song import CuePoint, Song
from Live.Track import Track

from .device_catalog import make_device

DEFAULT_SCENES = 8
SAMPLE_RATE = 8000  # Hz: enough for a waveform, quick to write
BASE_FREQUENCY = 110.0


class SampleFolder(object):
    """A temporary folder for the audio clips' sample files, removed at exit."""

    def __init__(self):
        self._dir = None
        self._count = 0

    def new_path(self, stem):
        if self._dir is None:
            self._dir = tempfile.mkdtemp(prefix="corvalink-standin-")
            atexit.register(shutil.rmtree, self._dir, True)
        self._count += 1
        safe = "".join(c if c.isalnum() else "-" for c in stem)
        return os.path.join(self._dir, "%03d-%s.wav" % (self._count, safe))


def _write_sine(path, frequency, seconds):
    frames = max(1, int(seconds * SAMPLE_RATE))
    step = 2 * math.pi * frequency / SAMPLE_RATE
    samples = array.array("h", (int(12000 * math.sin(step * i)) for i in range(frames)))
    if sys.byteorder == "big":
        samples.byteswap()  # WAV samples are little-endian
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SAMPLE_RATE)
        w.writeframes(samples.tobytes())


def _device(d):
    if isinstance(d, str):
        return make_device(d)
    dev = make_device(d.get("name", "Device"), d.get("on", True))
    for pad in d.get("pads", ()):
        slot = dev.drum_pads[pad["note"]]
        # Live shows a pad by its chain's name: a pad's name given in the set names its chain.
        slot._load(pad.get("name") or pad.get("chain", ""))
    for values in d.get("variations", ()):
        macros = dev._parameters[1:]
        dev._variations.append([min(max(float(v), m.min), m.max) for v, m in zip(values, macros)])
    if dev.can_have_chains and dev._variations:
        dev._selected_variation = d.get("selected_variation", 0)
    return dev


def _clip(c, midi, serial, tempo, samples):
    length = float(c.get("length", 4.0))
    name = c.get("name", "MIDI Clip" if midi else "Audio Clip")
    path = ""
    if not midi:
        path = samples.new_path(name)
        freq = c.get("frequency", BASE_FREQUENCY * 2 ** ((serial % 24) / 12.0))
        _write_sine(path, freq, length * 60.0 / tempo)
    clip = Clip(name, length, midi, c.get("color_index", 0), path)
    clip._muted = bool(c.get("muted", False))
    if midi and c.get("notes"):
        clip.add_new_notes([MidiNoteSpecification(n["pitch"], n.get("start_time", 0.0), n.get("duration", 0.25),
                                                  n.get("velocity", 100), n.get("mute", False))
                            for n in c["notes"]])
    return clip


def _track(song, t, index, counter, samples):
    kind = t.get("type", "midi")
    name = t.get("name", "%d-%s" % (index + 1, "Audio" if kind == "audio" else "MIDI"))
    track = Track(song, kind, name, t.get("color_index", index % 70), t.get("volume", 0.85), t.get("pan", 0.0),
                  t.get("sends", ()))
    track._devices = [_device(d) for d in t.get("devices", ())]
    clips = {}
    for c in t.get("clips", ()):
        clips[c["slot"]] = _clip(c, kind == "midi", counter[0], song._tempo, samples)
        counter[0] += 1
    for c in t.get("arrangement", ()):
        clip = _clip(c, kind == "midi", counter[0], song._tempo, samples)
        counter[0] += 1
        clip._start_time = max(0.0, float(c.get("start_time", 0.0)))
        track._arrangement.append(clip)
    track._arrangement.sort(key=lambda x: x._start_time)
    return track, clips


def build_song(d, samples=None):
    samples = samples or SampleFolder()
    song = Song()
    song._tempo = float(d.get("tempo", 120.0))
    song._numerator = d.get("signature_numerator", 4)
    song._denominator = d.get("signature_denominator", 4)
    counter = [0]
    for r in d.get("returns", ()):
        ret, _ = _track(song, r, len(song._returns), counter, samples)
        ret._kind = "return"
        song._returns.append(ret)
    contents = []
    for t in d.get("tracks", ()):
        track, clips = _track(song, t, len(song._tracks), counter, samples)
        sends = [s.value for s in track._mixer._sends][:len(song._returns)]
        sends += [0.0] * (len(song._returns) - len(sends))
        track._mixer._sends = [track._mixer.make_send(i, v) for i, v in enumerate(sends)]
        song._tracks.append(track)
        contents.append(clips)
    listed = d.get("scenes")
    rows = len(listed) if listed is not None else DEFAULT_SCENES
    for clips in contents:
        if clips:
            rows = max(rows, max(clips) + 1)
    names = list(listed or [])
    for i in range(rows):
        song._scenes.append(Scene(song, names[i] if i < len(names) else ""))
    for track, clips in zip(song._tracks, contents):
        for i in range(rows):
            track._add_slot(i)
        for at, clip in clips.items():
            track._slots[at]._set_clip(clip)
    song._cues = [CuePoint(song, c.get("name", ""), max(0.0, c.get("time", 0.0))) for c in d.get("cue_points", ())]
    loop = d.get("loop", {})
    song._loop = bool(loop.get("enabled", False))
    song._loop_start = float(loop.get("start", 0.0))
    song._loop_length = float(loop.get("length", 16.0))
    if song._tracks:
        song._view._track = song._tracks[0]
    if song._scenes:
        song._view._scene = song._scenes[0]
    return song
