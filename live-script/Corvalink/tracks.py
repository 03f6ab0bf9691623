# Track commands: track info, creating, duplicating and deleting tracks, the mixer (volume,
# pan, sends, mute, solo, arm), name, colour, fold and selection. Every check runs before the
# first change, so a refused command leaves the set as it was.
from . import limits, lookups, views
from .errors import CommandError


def _target(song, p):
    return lookups.track(song, p.integer("track_index", 0))


def _clamp(v, param):
    return min(max(v, param.min), param.max)


def get_track_info(song, p):
    index = p.integer("track_index", 0)
    return views.track_info(song, lookups.track(song, index), index)


def _create(song, p, create):
    count = len(song.tracks)
    index = p.integer("index", -1)
    if index < -1 or index > count:
        raise CommandError("Track index %d out of range" % index)
    at = count if index == -1 else index
    create(at)
    return {"track_index": at, "name": song.tracks[at].name}


def create_midi_track(song, p):
    return _create(song, p, song.create_midi_track)


def create_audio_track(song, p):
    return _create(song, p, song.create_audio_track)


def create_return_track(song, p):
    n = len(song.return_tracks)
    if n >= limits.MAX_RETURN_TRACKS:
        raise CommandError("A set can have at most 12 return tracks")
    song.create_return_track()
    return {"return_index": n, "name": song.return_tracks[n].name}


def duplicate_track(song, p):
    index = p.integer("track_index", 0)
    if lookups.track(song, index).is_foldable:
        raise CommandError("Duplicating group tracks is not supported")
    song.duplicate_track(index)
    return {"track_index": index + 1, "name": song.tracks[index + 1].name}


def delete_track(song, p):
    index = p.integer("track_index", 0)
    lookups.track(song, index)
    if len(song.tracks) == 1:
        raise CommandError("Cannot delete the only track of a set")
    song.delete_track(index)
    return {"deleted": index, "track_count": len(song.tracks)}


def set_track_volume(song, p):
    t = _target(song, p)
    param = t.mixer_device.volume
    param.value = _clamp(p.number("volume", param.value), param)
    return {"volume": param.value, "volume_db": views.volume_to_db(param.value)}


def set_track_pan(song, p):
    t = _target(song, p)
    param = t.mixer_device.panning
    param.value = _clamp(p.number("pan", param.value), param)
    return {"panning": param.value}


def set_track_send(song, p):
    t = _target(song, p)
    send = p.integer("send_index", 0)
    param = lookups.checked(t.mixer_device.sends, send, "Send")
    param.value = _clamp(p.number("value", param.value), param)
    return {"send_index": send, "value": param.value}


def set_track_mute(song, p):
    t = _target(song, p)
    t.mute = p.flag("mute", not t.mute)
    return {"mute": t.mute}


def set_track_solo(song, p):
    t = _target(song, p)
    t.solo = p.flag("solo", not t.solo)
    return {"solo": t.solo}


def set_track_arm(song, p):
    index = p.integer("track_index", 0)
    t = lookups.track(song, index)
    arm = p.flag("arm", not (t.can_be_armed and t.arm))
    if arm and not t.can_be_armed:
        raise CommandError("Track %d cannot be armed" % index)
    if t.can_be_armed:
        t.arm = arm
    return {"arm": arm}


def set_track_name(song, p):
    t = _target(song, p)
    t.name = p.text("name", "")
    return {"name": t.name}


def set_track_color(song, p):
    t = _target(song, p)
    color = p.integer("color_index", 0)
    if color < 0 or color >= limits.PALETTE_SIZE:
        raise CommandError("Color index %d out of range" % color)
    t.color_index = color
    return {"color_index": color, "color": t.color}


def set_track_fold(song, p):
    index = p.integer("track_index", 0)
    t = lookups.track(song, index)
    if not t.is_foldable:
        raise CommandError("Track %d is not a group track" % index)
    t.fold_state = p.flag("fold", not t.fold_state)
    return {"fold_state": t.fold_state}


def select_track(song, p):
    index = p.integer("track_index", 0)
    song.view.selected_track = lookups.track(song, index)
    return {"selected_track": index}


COMMANDS = {
    "get_track_info": get_track_info,
    "create_midi_track": create_midi_track,
    "create_audio_track": create_audio_track,
    "create_return_track": create_return_track,
    "duplicate_track": duplicate_track,
    "delete_track": delete_track,
    "set_track_volume": set_track_volume,
    "set_track_pan": set_track_pan,
    "set_track_send": set_track_send,
    "set_track_mute": set_track_mute,
    "set_track_solo": set_track_solo,
    "set_track_arm": set_track_arm,
    "set_track_name": set_track_name,
    "set_track_color": set_track_color,
    "set_track_fold": set_track_fold,
    "select_track": select_track,
}
