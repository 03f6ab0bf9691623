# Live.Track: a MIDI, audio or group track of the session, a return track, or the master track.
# Reading or writing arm where can_be_armed is false raises, as does fold_state on a track that
# cannot fold; return and master tracks have no clip slots. Output meters are made up from the
# song's clock: a track with a playing clip pulses on the beat, scaled by its fader and panning,
# and the master follows the loudest track. A MIDI track whose chain holds no instrument (empty,
# or MIDI effects only) sends MIDI out, not audio: as in Live, its left and right meters raise.
import bisect
import math

from . import _listeners
from ._base import Coloured, LomObject, Named
from .Clip import Clip
from .ClipSlot import ClipSlot
from .Device import DeviceType
from .MixerDevice import MixerDevice, UNITY_VOLUME

MIDI, AUDIO, GROUP, RETURN, MASTER = "midi", "audio", "group", "return", "master"

# The made-up meter: a floor the pulse rises from and decays to within each beat.
METER_FLOOR = 0.35
METER_PULSE = 0.45
METER_DECAY = 3.0  # per beat

# Live's own words when a script reads a stereo meter of a track with MIDI output.
_NO_AUDIO_METER = "Tracks with MIDI output have no '%s' property!"


class Track(Named, Coloured, LomObject):
    _NOTIFIES = {"_mute": ("mute",), "_solo": ("solo",), "_arm": ("arm",), "_fold": ("fold_state",),
                 "_devices": ("devices",), "_slots": ("clip_slots",), "_playing_slot": ("playing_slot_index",),
                 "_arrangement": ("arrangement_clips",), "_back_to_arranger": ("back_to_arranger",)}
    # Launching is immediate here, so the fired slot never changes; a script may still listen.
    _LISTEN_ONLY = ("fired_slot_index", "has_audio_output", "has_midi_output")

    def __init__(self, song, kind, name, color_index=0, volume=0.85, panning=0.0, sends=()):
        self._song = song
        self._kind = kind
        self._name = name
        self._color_index = color_index
        self._mixer = MixerDevice(volume, panning, sends)
        self._mute = False
        self._solo = False
        self._arm = False
        self._fold = False
        self._group = None
        self._devices = []
        self._slots = []
        self._arrangement = []  # Clips with a start time, kept in time order
        self._playing_slot = None
        self._back_to_arranger = False

    # -- identity
    @property
    def has_midi_input(self):
        return self._kind == MIDI

    @property
    def has_audio_input(self):
        return self._kind == AUDIO

    @property
    def has_audio_output(self):
        return self._sends_audio()

    @property
    def has_midi_output(self):
        return not self._sends_audio()

    def _sends_audio(self):
        """False for a MIDI track with no instrument (or rack of them) in its chain."""
        if self._kind != MIDI:
            return True
        return any(d._type == DeviceType.instrument for d in self._devices)

    @property
    def is_foldable(self):
        return self._kind == GROUP

    @property
    def is_grouped(self):
        return self._group is not None

    @property
    def group_track(self):
        return self._group

    # -- switches
    @property
    def mute(self):
        return self._mute

    @mute.setter
    def mute(self, value):
        if self._kind == MASTER:
            raise RuntimeError("Master track cannot be muted")
        self._mute = bool(value)

    @property
    def solo(self):
        return self._solo

    @solo.setter
    def solo(self, value):
        if self._kind == MASTER:
            raise RuntimeError("Master track cannot be soloed")
        self._solo = bool(value)

    @property
    def can_be_armed(self):
        return self._kind in (MIDI, AUDIO)

    @property
    def arm(self):
        if not self.can_be_armed:
            raise RuntimeError("Track cannot be armed")
        return self._arm

    @arm.setter
    def arm(self, value):
        if not self.can_be_armed:
            raise RuntimeError("Track cannot be armed")
        self._arm = bool(value)

    @property
    def fold_state(self):
        if self._kind != GROUP:
            raise RuntimeError("Track is not foldable")
        return self._fold

    @fold_state.setter
    def fold_state(self, value):
        if self._kind != GROUP:
            raise RuntimeError("Track is not foldable")
        self._fold = bool(value)

    # -- contents
    @property
    def mixer_device(self):
        return self._mixer

    @property
    def devices(self):
        return tuple(self._devices)

    def delete_device(self, index):
        if not 0 <= index < len(self._devices):
            raise IndexError("Device index out of range")
        del self._devices[index]

    @property
    def clip_slots(self):
        return tuple(self._slots)

    @property
    def arrangement_clips(self):
        return tuple(self._arrangement)

    @property
    def playing_slot_index(self):
        return self._slots.index(self._playing_slot) if self._playing_slot is not None else -1

    @property
    def fired_slot_index(self):
        return -1

    @property
    def back_to_arranger(self):
        return self._back_to_arranger

    @back_to_arranger.setter
    def back_to_arranger(self, value):
        # Only False does anything: the track follows the arrangement again.
        if not value:
            self._back_to_arranger = False
            self._playing_slot = None

    def stop_all_clips(self):
        self._playing_slot = None

    def _state_changed(self, member, old):
        LomObject._state_changed(self, member, old)
        if member == "_devices" and "_kind" in self.__dict__:  # not in a copy being filled in
            # Whether the track sends audio or MIDI may have turned with its chain; Live calls
            # these listeners only when it did.
            audio = self._sends_audio()
            if audio != self.__dict__.get("_audio_output", audio):
                _listeners.notify(self, "has_audio_output")
                _listeners.notify(self, "has_midi_output")
            object.__setattr__(self, "_audio_output", audio)
        if member == "_playing_slot":
            # The clips that stopped or started say so too.
            for slot in (old, self._playing_slot):
                if isinstance(slot, ClipSlot):
                    _listeners.notify(slot, "playing_status")
                    if slot._clip is not None:
                        _listeners.notify(slot._clip, "playing_status")

    # -- output meters (0..1), read by scripts at their ticks
    def _level(self, pulse=None):
        """The mono level now: 0 unless a clip plays on an unmuted track (pulse: the beat's, if known)."""
        song = self._song
        if not song._playing:
            return 0.0
        if pulse is None:
            beat = song._position()
            pulse = METER_FLOOR + METER_PULSE * math.exp(-METER_DECAY * (beat - math.floor(beat)))
        if self._kind == MASTER:
            return max([t._level(pulse) for t in song._tracks if t._sends_audio()] or [0.0]) * self._gain()
        if self._playing_slot is None or self._mute:
            return 0.0
        return pulse * self._gain()

    def _gain(self):
        return min(1.0, (self._mixer._volume._value / UNITY_VOLUME) ** 2)

    def _stereo_meter(self, name):
        if not self._sends_audio():
            raise RuntimeError(_NO_AUDIO_METER % name)

    @property
    def output_meter_left(self):
        self._stereo_meter("output_meter_left")
        pan = self._mixer._panning._value if self._kind != MASTER else 0.0
        return self._level() * min(1.0, 1.0 - pan)

    @property
    def output_meter_right(self):
        self._stereo_meter("output_meter_right")
        pan = self._mixer._panning._value if self._kind != MASTER else 0.0
        return self._level() * min(1.0, 1.0 + pan)

    @property
    def output_meter_level(self):
        return self._level()

    def duplicate_clip_slot(self, index):
        """Copies slot `index` into the slot below, adding a scene when that one is taken or
        missing; returns the new slot's index."""
        if not 0 <= index < len(self._slots):
            raise IndexError("Clip slot index out of range")
        source = self._slots[index]
        if source._clip is None:
            raise RuntimeError("No clip to duplicate")
        below = index + 1
        if below >= len(self._slots) or self._slots[below]._clip is not None:
            self._song.create_scene(below)
        self._slots[below]._set_clip(source._clip._copy())
        return below

    # -- arrangement clips (Live 11 and later): numbered in order of start time; a clip placed
    # at the start time of others comes after them. Unlike Live, placed clips may overlap
    # others rather than cutting them, as in the simulator.
    def _place(self, clip):
        starts = [c._start_time for c in self._arrangement]
        self._arrangement.insert(bisect.bisect_right(starts, clip._start_time), clip)
        return clip

    def duplicate_clip_to_arrangement(self, clip, destination_time):
        """Copies `clip` (session or arrangement) into this track's arrangement; returns the copy."""
        if self._kind not in (MIDI, AUDIO):
            raise RuntimeError("Track has no arrangement clips")
        if clip.is_midi_clip != (self._kind == MIDI):
            raise RuntimeError("The clip does not fit this track")
        if destination_time < 0.0:
            raise ValueError("Invalid destination time")
        copy = clip._copy()
        copy._slot = None
        copy._start_time = float(destination_time)
        return self._place(copy)

    def create_midi_clip(self, start_time, length):
        if self._kind != MIDI:
            raise RuntimeError("MIDI clips can only be created on MIDI tracks")
        if start_time < 0.0 or not 0.0 < length:
            raise ValueError("Invalid clip position or length")
        clip = Clip("", length, True, self._color_index)
        clip._start_time = float(start_time)
        return self._place(clip)

    def delete_clip(self, clip):
        if clip not in self._arrangement:
            raise RuntimeError("The clip is not in this track's arrangement")
        self._arrangement.remove(clip)

    def _add_slot(self, at):
        self._slots.insert(at, ClipSlot(self))
