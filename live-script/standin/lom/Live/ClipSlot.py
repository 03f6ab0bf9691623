# Live.ClipSlot: one cell of the session grid, empty or holding a clip. Firing an empty slot
# stops its track (its stop button); creating a clip needs a MIDI track and an empty slot.
from ._base import LomObject
from .Clip import Clip

MAX_CLIP_LENGTH = 4096.0  # beats


class ClipSlot(LomObject):
    _NOTIFIES = {"_clip": ("has_clip",)}
    # Launching is immediate here: a slot is never left triggered; playing_status is called by
    # the track as its playing slot changes.
    _LISTEN_ONLY = ("is_triggered", "playing_status")

    def __init__(self, track):
        self._track = track
        self._clip = None

    @property
    def canonical_parent(self):
        return self._track

    @property
    def has_clip(self):
        return self._clip is not None

    @property
    def clip(self):
        return self._clip

    @property
    def has_stop_button(self):
        return True

    @property
    def is_playing(self):
        return self._clip is not None and self._track._playing_slot is self

    @property
    def is_triggered(self):
        return False

    @property
    def is_recording(self):
        return False

    def _index(self):
        return self._track._slots.index(self)

    def fire(self):
        if self._clip is None:
            self._track._playing_slot = None
            return
        self._track._playing_slot = self
        self._track._back_to_arranger = True
        self._track._song._start()

    def stop(self):
        if self._track._playing_slot is self:
            self._track._playing_slot = None

    def create_clip(self, length):
        if self._clip is not None:
            raise RuntimeError("Clip slot already has a clip")
        if not self._track.has_midi_input:
            raise RuntimeError("Clips can only be created on MIDI tracks")
        if not 0.0 < length <= MAX_CLIP_LENGTH:
            raise ValueError("Invalid clip length")
        self._set_clip(Clip("", length, True, self._track.color_index))

    def delete_clip(self):
        if self._clip is None:
            raise RuntimeError("No clip to delete")
        self.stop()
        self._clip._slot = None
        self._clip = None

    def duplicate_clip_to(self, target):
        """Copies this slot's clip into `target`, replacing what is there; the track kinds must match."""
        if self._clip is None:
            raise RuntimeError("No clip to duplicate")
        if target._track.has_midi_input != self._clip.is_midi_clip or target._track._kind not in ("midi", "audio"):
            raise RuntimeError("The clip does not fit the target track")
        if target._clip is not None:
            target.delete_clip()
        target._set_clip(self._clip._copy())

    def _set_clip(self, clip):
        clip._slot = self
        self._clip = clip
