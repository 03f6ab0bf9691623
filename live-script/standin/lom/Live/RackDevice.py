# Live.RackDevice: a rack with macros (parameters 1..), stored variations of the macro values
# and, for a Drum Rack, 128 drum pads (one per MIDI note; an empty pad has no chains).
from . import _listeners
from ._base import LomObject, Named
from .Device import Device

MIDI_NOTES = 128


class Chain(Named, LomObject):
    """A rack's chain; in a Drum Rack, one of a pad's. Its name is the one a script may set."""

    def __init__(self, name, pad=None):
        self._pad = pad
        self._name = name

    def _state_changed(self, member, old):
        LomObject._state_changed(self, member, old)
        # Undoing the load that made this chain takes its members away, the pad among them.
        pad = self.__dict__.get("_pad")
        if member == "_name" and pad is not None:
            _listeners.notify(pad, "name")


class DrumPad(LomObject):
    """A pad's name is read-only, as in Live: it shows its first chain's name, and renaming the
    chain renames the pad; an empty pad has no name."""

    _NOTIFIES = {"_chains": ("chains", "name")}

    def __init__(self, note):
        self._note = note
        self._chains = []

    @property
    def name(self):
        return self._chains[0].name if self._chains else ""

    @property
    def note(self):
        return self._note

    @property
    def chains(self):
        return tuple(self._chains)

    def _load(self, chain_name):
        self._chains = [Chain(chain_name, self)]


class RackDevice(Device):
    def __init__(self, name, class_name, type, parameters, drum=False):
        Device.__init__(self, name, class_name, type, parameters)
        self._drum = drum
        self._pads = [DrumPad(n) for n in range(MIDI_NOTES)] if drum else []
        self._variations = []
        self._selected_variation = -1
        # Moving a macro by hand leaves the recalled variation, as in Live.
        for p in self._parameters[1:]:
            p._on_change = self._macro_moved

    def _macro_moved(self, _param):
        self._selected_variation = -1

    @property
    def can_have_chains(self):
        return True

    @property
    def can_have_drum_pads(self):
        return self._drum

    @property
    def drum_pads(self):
        return tuple(self._pads)

    @property
    def variation_count(self):
        return len(self._variations)

    @property
    def selected_variation_index(self):
        return self._selected_variation

    @selected_variation_index.setter
    def selected_variation_index(self, index):
        if index < -1 or index >= len(self._variations):
            raise IndexError("Variation index out of range")
        self._selected_variation = index

    def recall_selected_variation(self):
        if self._selected_variation < 0:
            return
        values = self._variations[self._selected_variation]
        for param, v in zip(self._parameters[1:], values):
            param._value = min(max(float(v), param.min), param.max)

    def store_variation(self):
        self._variations.append([p.value for p in self._parameters[1:]])
        self._selected_variation = len(self._variations) - 1
