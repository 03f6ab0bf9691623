# The stand-in's browser: the same categories, items and URIs as the simulator's
# ("query:<Category>#<item>:<child>", spaces as %20), each loadable item building its device
# from the device catalogue under the item's name without its file extension.
from Live.Browser import AUDIO_EFFECT, DRUM_KIT, INSTRUMENT, MIDI_EFFECT, SAMPLE, Browser, BrowserItem

from .device_catalog import make_device

# Pads a kit preset fills, General MIDI drum notes.
KIT_PADS = ((36, "Kick"), (38, "Snare"), (39, "Clap"), (42, "Closed Hat"), (46, "Open Hat"))


def _device_name(item_name):
    dot = item_name.rfind(".")
    return item_name if dot < 0 else item_name[:dot]


def _maker(item_name, kind, device):
    def make():
        dev = make_device(device)
        dev.name = _device_name(item_name)
        if kind == DRUM_KIT and item_name != "Drum Rack":
            for note, name in KIT_PADS:
                pad = dev._pads[note]
                pad._load(name)
        return dev
    return make


def _leaf(name, kind, device, children=()):
    return (name, kind, device, list(children))


def _folder(name, children):
    return (name, None, None, list(children))


def _with_presets(device, kind, presets):
    return _leaf(device, kind, device, [_leaf(p, kind, device) for p in presets])


def _tree():
    kits = [_leaf(k, DRUM_KIT, "Drum Rack") for k in ("808 Core Kit.adg", "909 Core Kit.adg", "Boom Bap Kit.adg")]
    return [
        ("instruments", _folder("Instruments", [
            _leaf("Drum Rack", DRUM_KIT, "Drum Rack", kits), _leaf("Instrument Rack", INSTRUMENT, "Instrument Rack"),
            _with_presets("Operator", INSTRUMENT, ["Bass - Deep.adv", "Keys - Electric.adv"]),
            _with_presets("Analog", INSTRUMENT, ["Lead - Saw.adv", "Pad - Warm.adv"]),
            _with_presets("Wavetable", INSTRUMENT, ["Pad - Glass.adv", "Pluck - Bright.adv"]),
            _leaf("Simpler", INSTRUMENT, "Simpler"), _leaf("Drift", INSTRUMENT, "Drift")])),
        ("audio_effects", _folder("Audio Effects", [
            _leaf("EQ Eight", AUDIO_EFFECT, "EQ Eight"), _leaf("Compressor", AUDIO_EFFECT, "Compressor"),
            _leaf("Glue Compressor", AUDIO_EFFECT, "Glue Compressor"), _leaf("Reverb", AUDIO_EFFECT, "Reverb"),
            _with_presets("Delay", AUDIO_EFFECT, ["Dotted Eighth.adv", "Slapback.adv"]),
            _leaf("Auto Filter", AUDIO_EFFECT, "Auto Filter"), _leaf("Saturator", AUDIO_EFFECT, "Saturator"),
            _leaf("Chorus-Ensemble", AUDIO_EFFECT, "Chorus-Ensemble"), _leaf("Utility", AUDIO_EFFECT, "Utility"),
            _leaf("Limiter", AUDIO_EFFECT, "Limiter")])),
        ("midi_effects", _folder("MIDI Effects", [_leaf("Arpeggiator", MIDI_EFFECT, "Arpeggiator"),
                                                  _leaf("Chord", MIDI_EFFECT, "Chord")])),
        ("drums", _folder("Drums", [_leaf(k[0], k[1], k[2]) for k in kits])),
        ("sounds", _folder("Sounds", [
            _folder("Bass", [_leaf("Sub Bass.adv", INSTRUMENT, "Operator"), _leaf("Acid Bass.adv", INSTRUMENT, "Analog")]),
            _folder("Keys", [_leaf("Electric Piano.adv", INSTRUMENT, "Operator")]),
            _folder("Pads", [_leaf("Evolving Pad.adv", INSTRUMENT, "Wavetable")])])),
        ("samples", _folder("Samples", [
            _folder("One Shots", [_leaf(n, SAMPLE, "Simpler") for n in ("Kick 01.wav", "Snare 01.wav", "Clap 01.wav",
                                                                       "Hat 01.wav")]),
            _folder("Loops", [_leaf("Break 124bpm.wav", SAMPLE, "Simpler")])])),
        ("max_for_live", _folder("Max for Live", [
            _leaf(n + ".amxd", AUDIO_EFFECT, n) for n in ("Tessarune-LOM-Smooth", "Vestra-A Mixer",
                                                          "Vestra-B Master Bus", "Vestra-Z Dynamic EQ")])),
    ]


def _encode(text):
    return text.replace(" ", "%20")


def _item(entry, uri):
    name, kind, device, children = entry
    make = _maker(name, kind, device) if kind is not None else None
    return BrowserItem(name, uri, kind, make, [_item(c, uri + ":" + _encode(c[0])) for c in children])


def build_browser(song):
    categories = {}
    for key, (name, _, _, children) in _tree():
        root = "query:" + _encode(name)
        categories[key] = BrowserItem(name, root, None, None,
                                      [_item(c, root + "#" + _encode(c[0])) for c in children])
    return Browser(song, categories)
