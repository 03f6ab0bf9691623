# Live.Track: a MIDI, audio or group track of the session, a return track, or the master track.
# Reading or writing arm where can_be_armed is false raises, as does fold_state on a track that
# cannot fold; return and master tracks have no clip slots.
import bisect

from ._base import Coloured, LomObject, Named
from .Clip import Clip
from .ClipSlot import ClipSlot
from .MixerDevice import MixerDevice

MIDI, AUDIO, GROUP, RETURN, MASTER = "midi", "audio", "group", "return", "master"


class Track(Named, Coloured, LomObject):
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
