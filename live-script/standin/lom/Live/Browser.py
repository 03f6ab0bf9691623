# Live.Browser: Live's browser, its categories (instruments, audio_effects, midi_effects, drums,
# sounds, samples, max_for_live) as trees of BrowserItems. load_item loads an item onto the
# selected track as Live does: an instrument replaces the track's instrument (or goes after its
# MIDI effects), a MIDI effect goes first, an audio effect last; instruments and MIDI effects
# need a MIDI track. While hotswap_target is a drum pad, an instrument or sample loads into that
# pad instead, and hotswap mode ends.
from ._base import LomObject
from .RackDevice import DrumPad

INSTRUMENT, AUDIO_EFFECT, MIDI_EFFECT, DRUM_KIT, SAMPLE = "instrument", "audio_effect", "midi_effect", "drum_kit", "sample"
_PLAYS_NOTES = (INSTRUMENT, DRUM_KIT, SAMPLE)
CATEGORIES = ("instruments", "audio_effects", "midi_effects", "drums", "sounds", "samples", "max_for_live")


class BrowserItem(LomObject):
    def __init__(self, name, uri, kind=None, make=None, children=()):
        self._name = name
        self._uri = uri
        self._kind = kind        # what loading it puts on a track; None for a plain folder
        self._make = make        # builds the device it loads
        self._children = list(children)

    @property
    def name(self):
        return self._name

    @property
    def uri(self):
        return self._uri

    @property
    def children(self):
        return tuple(self._children)

    @property
    def iter_children(self):
        return iter(self._children)

    @property
    def is_folder(self):
        return bool(self._children)

    @property
    def is_loadable(self):
        return self._kind is not None

    @property
    def is_device(self):
        return self._kind in (INSTRUMENT, AUDIO_EFFECT, MIDI_EFFECT, DRUM_KIT)


class Browser(LomObject):
    def __init__(self, song, categories):
        self._song = song
        self._categories = dict(categories)  # attribute name → BrowserItem
        self._hotswap_target = None

    def __getattr__(self, name):
        # Only reached for names not found otherwise: the category attributes.
        categories = object.__getattribute__(self, "_categories")
        if name in categories:
            return categories[name]
        raise AttributeError(name)

    @property
    def hotswap_target(self):
        return self._hotswap_target

    @hotswap_target.setter
    def hotswap_target(self, target):
        self._hotswap_target = target

    def load_item(self, item):
        if not item.is_loadable:
            raise RuntimeError("Item is not loadable")
        target, self._hotswap_target = self._hotswap_target, None
        if isinstance(target, DrumPad):
            if item._kind not in _PLAYS_NOTES:
                raise RuntimeError("Only instruments and samples can be loaded into a drum pad")
            name = item._make().name
            target._load(name)
            return
        track = self._song.view.selected_track
        if (item._kind in _PLAYS_NOTES or item._kind == MIDI_EFFECT) and not track.has_midi_input:
            raise RuntimeError("Instruments and MIDI effects need a MIDI track")
        device = item._make()
        chain = track._devices
        at = len(chain)
        if item._kind == MIDI_EFFECT:
            at = 0
        elif item._kind in _PLAYS_NOTES:
            instruments = [i for i, d in enumerate(chain) if d.type == 1]
            if instruments:
                at = instruments[0]
                del chain[at]
            else:
                at = sum(1 for d in chain if d.type == 4)
        chain.insert(at, device)
