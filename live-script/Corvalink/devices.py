# Device commands: parameters, rack variations, deleting and moving devices, drum pad names.
from . import lookups, views
from .errors import CommandError


def _ref(p):
    return p.integer("track_index", 0), p.integer("device_index", 0)


def get_device_parameters(song, p):
    t, d = _ref(p)
    dev = lookups.device(song, t, d)
    return views.device_parameters(song.tracks[t], t, dev, d)


def set_device_parameter(song, p):
    t, d = _ref(p)
    dev = lookups.device(song, t, d)
    index = p.integer("parameter_index", 0)
    param = lookups.parameter(dev, index)
    if not p.has("value"):
        raise CommandError("Missing parameter value")
    v = min(max(p.number("value", param.value), param.min), param.max)
    if param.is_quantized:
        v = float(round(v))
    param.value = v
    return {"parameter_index": index, "name": param.name, "value": param.value}


def _rack(song, p):
    t, d = _ref(p)
    dev = lookups.device(song, t, d)
    if not dev.can_have_chains or not hasattr(dev, "variation_count"):
        raise CommandError("Device %d (%s) is not a rack" % (d, dev.name))
    return dev


def _variation_state(dev):
    return {"variation_count": dev.variation_count, "selected_variation_index": dev.selected_variation_index}


def recall_rack_variation(song, p):
    dev = _rack(song, p)
    v = p.integer("variation_index", 0)
    if v < 0 or v >= dev.variation_count:
        raise CommandError("Variation index %d out of range" % v)
    dev.selected_variation_index = v
    dev.recall_selected_variation()
    return _variation_state(dev)


def store_rack_variation(song, p):
    dev = _rack(song, p)
    dev.store_variation()
    return _variation_state(dev)


def delete_device(song, p):
    t, d = _ref(p)
    name = lookups.device(song, t, d).name
    track = song.tracks[t]
    track.delete_device(d)
    return {"deleted": d, "name": name, "device_count": len(track.devices)}


def move_device(song, p):
    t, d = _ref(p)
    dev = lookups.device(song, t, d)
    track = song.tracks[t]
    to = p.integer("target_index", 0)
    if to < 0 or to >= len(track.devices):
        raise CommandError("Target index %d out of range" % to)
    # Live counts the target position in the chain as it stands, the moved device included.
    song.move_device(dev, track, to if to <= d else to + 1)
    return {"device_index": to, "name": track.devices[to].name}


def rename_drum_pad(song, p):
    t = p.integer("track_index", 0)
    rack = lookups.drum_rack(song, t)
    pad = lookups.drum_pad(rack, p.integer("pad_note", 36))
    name = p.text("name", "")
    # A pad's name is read-only in Live: it shows its first chain's, which can be set.
    chains = pad.chains
    if not chains:
        raise CommandError("Pad note %d is empty: Live names a pad by what is loaded into it" % pad.note)
    chains[0].name = name
    return {"pad_note": pad.note, "name": chains[0].name}


COMMANDS = {
    "get_device_parameters": get_device_parameters,
    "set_device_parameter": set_device_parameter,
    "recall_rack_variation": recall_rack_variation,
    "store_rack_variation": store_rack_variation,
    "delete_device": delete_device,
    "move_device": move_device,
    "rename_drum_pad": rename_drum_pad,
}
