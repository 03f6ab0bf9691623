# Live.Clip: a session or arrangement clip. MIDI clips hold notes, read and written through the
# note API of Live 11 (get_notes_extended, remove_notes_extended, add_new_notes with
# MidiNoteSpecification); audio clips point at a sample file and carry its controls.
from ._base import Coloured, LomObject, Named
from .AutomationEnvelope import AutomationEnvelope

MIDI_NOTES = 128


class MidiNoteSpecification(object):
    def __init__(self, pitch, start_time, duration, velocity=100.0, mute=False):
        self.pitch = int(pitch)
        self.start_time = float(start_time)
        self.duration = float(duration)
        self.velocity = float(velocity)
        self.mute = bool(mute)


class MidiNote(object):
    """A note as Live hands it out: its fields and an id."""

    def __init__(self, wanted, note_id):
        self.pitch = wanted.pitch
        self.start_time = wanted.start_time
        self.duration = wanted.duration
        self.velocity = wanted.velocity
        self.mute = wanted.mute
        self.note_id = note_id


def _check_note(wanted):
    if not 0 <= wanted.pitch < MIDI_NOTES:
        raise ValueError("Pitch out of range")
    if wanted.duration <= 0.0 or wanted.start_time < 0.0:
        raise ValueError("Invalid note time")
    if not 0.0 <= wanted.velocity <= 127.0:
        raise ValueError("Velocity out of range")


# Live's warp modes, in the order of its enum.
WARP_MODES = ("beats", "tones", "texture", "repitch", "complex", "rex", "complex_pro")


class Clip(Named, Coloured, LomObject):
    _NOTIFIES = {"_muted": ("muted",), "_looping": ("looping",), "_loop_start": ("loop_start",),
                 "_loop_end": ("loop_end",), "_length": ("length",)}
    # playing_status is called by the track as its playing slot changes; nothing records here.
    _LISTEN_ONLY = ("playing_status", "is_recording")

    def __init__(self, name, length, is_midi=True, color_index=0, file_path=""):
        self._name = name
        self._length = float(length)
        self._is_midi = is_midi
        self._color_index = color_index
        self._muted = False
        self._looping = True
        self._loop_start = 0.0
        self._loop_end = float(length)
        self._notes = []
        self._next_id = 1
        self._file_path = file_path
        self._gain = 0.4
        self._pitch_coarse = 0
        self._pitch_fine = 0.0
        self._warping = True
        self._warp_mode = 0
        self._slot = None  # the ClipSlot holding a session clip
        self._start_time = 0.0  # arrangement clips only
        self._start_marker = 0.0
        self._envelopes = []  # [parameter, AutomationEnvelope] pairs

    # -- identity and looks
    @property
    def is_midi_clip(self):
        return self._is_midi

    @property
    def is_audio_clip(self):
        return not self._is_midi

    @property
    def is_arrangement_clip(self):
        return self._slot is None

    # -- timing
    @property
    def length(self):
        return self._length

    @property
    def looping(self):
        return self._looping

    @looping.setter
    def looping(self, value):
        self._looping = bool(value)

    @property
    def loop_start(self):
        return self._loop_start

    @loop_start.setter
    def loop_start(self, value):
        if value < 0.0 or value >= self._loop_end:
            raise RuntimeError("Invalid loop start")
        self._loop_start = float(value)

    @property
    def loop_end(self):
        return self._loop_end

    @loop_end.setter
    def loop_end(self, value):
        if value <= self._loop_start:
            raise RuntimeError("Invalid loop end")
        self._loop_end = float(value)

    def duplicate_loop(self):
        """Doubles the loop: its notes repeat once after it, and the clip grows to hold them."""
        span = self._loop_end - self._loop_start
        if self._is_midi:
            copies = [MidiNoteSpecification(n.pitch, n.start_time + span, n.duration, n.velocity, n.mute)
                      for n in self._notes if self._loop_start <= n.start_time < self._loop_end]
            self.add_new_notes(copies)
        self._loop_end += span
        self._length = max(self._length, self._loop_end)

    @property
    def start_marker(self):
        return self._start_marker

    @property
    def end_marker(self):
        return self._start_marker + self._length

    @end_marker.setter
    def end_marker(self, value):
        # The clip plays from its start marker to its end marker: in the arrangement its end
        # moves with the end marker.
        if value <= self._start_marker:
            raise RuntimeError("Invalid end marker")
        self._length = float(value) - self._start_marker

    @property
    def start_time(self):
        return self._start_time

    @property
    def end_time(self):
        return self._start_time + self._length

    @property
    def muted(self):
        return self._muted

    @muted.setter
    def muted(self, value):
        self._muted = bool(value)

    # -- launching (session clips)
    @property
    def is_playing(self):
        return self._slot is not None and self._slot.is_playing

    @property
    def is_triggered(self):
        return False

    @property
    def is_recording(self):
        return False

    def fire(self):
        if self._slot is not None:
            self._slot.fire()

    def stop(self):
        if self._slot is not None:
            self._slot.stop()

    # -- notes
    def _require_midi(self):
        if not self._is_midi:
            raise RuntimeError("Clip is not a MIDI clip")

    def get_notes_extended(self, from_pitch, pitch_span, from_time, time_span):
        self._require_midi()
        return tuple(n for n in self._notes
                     if from_pitch <= n.pitch < from_pitch + pitch_span
                     and from_time <= n.start_time < from_time + time_span)

    def remove_notes_extended(self, from_pitch, pitch_span, from_time, time_span):
        self._require_midi()
        hit = set(id(n) for n in self.get_notes_extended(from_pitch, pitch_span, from_time, time_span))
        self._notes = [n for n in self._notes if id(n) not in hit]

    def add_new_notes(self, wanted):
        self._require_midi()
        wanted = list(wanted)
        for s in wanted:
            _check_note(s)
        ids = []
        for s in wanted:
            self._notes.append(MidiNote(s, self._next_id))
            ids.append(self._next_id)
            self._next_id += 1
        return tuple(ids)

    # -- audio clips
    def _require_audio(self):
        if self._is_midi:
            raise RuntimeError("Clip is not an audio clip")

    @property
    def file_path(self):
        self._require_audio()
        return self._file_path

    # Audio-clip controls with Live's ranges: gain 0..1 (0.4 is 0 dB), coarse pitch ±48
    # semitones, fine pitch ±50 cents, warp mode an index into WARP_MODES.
    _AUDIO_RANGES = {"_gain": (0.0, 1.0), "_pitch_coarse": (-48, 48), "_pitch_fine": (-50.0, 50.0),
                     "_warp_mode": (0, len(WARP_MODES) - 1)}

    def _audio_get(self, attr):
        self._require_audio()
        return getattr(self, attr)

    def _audio_set(self, attr, value):
        self._require_audio()
        low, high = self._AUDIO_RANGES.get(attr, (None, None))
        if low is not None and not low <= value <= high:
            raise RuntimeError("Invalid value")
        LomObject.__setattr__(self, attr, value)

    gain = property(lambda self: self._audio_get("_gain"), lambda self, v: self._audio_set("_gain", float(v)))
    pitch_coarse = property(lambda self: self._audio_get("_pitch_coarse"),
                            lambda self, v: self._audio_set("_pitch_coarse", int(v)))
    pitch_fine = property(lambda self: self._audio_get("_pitch_fine"),
                          lambda self, v: self._audio_set("_pitch_fine", float(v)))
    warping = property(lambda self: self._audio_get("_warping"),
                       lambda self, v: self._audio_set("_warping", bool(v)))
    warp_mode = property(lambda self: self._audio_get("_warp_mode"),
                         lambda self, v: self._audio_set("_warp_mode", int(v)))

    # -- envelopes
    def automation_envelope(self, parameter):
        for p, envelope in self._envelopes:
            if p is parameter:
                return envelope
        return None

    def create_automation_envelope(self, parameter):
        if self.automation_envelope(parameter) is not None:
            raise RuntimeError("The envelope already exists")
        envelope = AutomationEnvelope(parameter)
        self._envelopes.append([parameter, envelope])
        return envelope

    def clear_envelope(self, parameter):
        self._envelopes = [pair for pair in self._envelopes if pair[0] is not parameter]

    def clear_all_envelopes(self):
        self._envelopes = []

    def _copy(self):
        c = Clip(self._name, self._length, self._is_midi, self._color_index, self._file_path)
        for attr in ("_muted", "_looping", "_loop_start", "_loop_end", "_gain", "_pitch_coarse",
                     "_pitch_fine", "_warping", "_warp_mode", "_start_time", "_start_marker"):
            object.__setattr__(c, attr, getattr(self, attr))
        for parameter, envelope in self._envelopes:
            twin = c.create_automation_envelope(parameter)
            twin._times, twin._values = list(envelope._times), list(envelope._values)
        if self._is_midi:
            c.add_new_notes([MidiNoteSpecification(n.pitch, n.start_time, n.duration, n.velocity, n.mute)
                             for n in self._notes])
        return c
