# Finds what a command addresses, checking every index before Live is touched, with the error
# texts clients know ("Track index 9 out of range", "No clip in slot 7 of track 0").
from . import limits
from .errors import CommandError


def checked(items, index, what):
    if index < 0 or index >= len(items):
        raise CommandError("%s index %d out of range" % (what, index))
    return items[index]


def track(song, index):
    return checked(song.tracks, index, "Track")


def scene(song, index):
    return checked(song.scenes, index, "Scene")


def device(song, track_index, device_index):
    return checked(track(song, track_index).devices, device_index, "Device")


def slot(song, track_index, clip_index):
    return checked(track(song, track_index).clip_slots, clip_index, "Clip slot")


def clip(song, track_index, clip_index):
    s = slot(song, track_index, clip_index)
    if not s.has_clip:
        raise CommandError("No clip in slot %d of track %d" % (clip_index, track_index))
    return s.clip


def arrangement_clip(song, track_index, clip_index):
    t = track(song, track_index)
    return checked(getattr(t, "arrangement_clips", ()), clip_index, "Arrangement clip")


def drum_rack(song, track_index):
    """The track's first Drum Rack."""
    for dev in track(song, track_index).devices:
        if dev.can_have_drum_pads:
            return dev
    raise CommandError("Track %d has no Drum Rack" % track_index)


def drum_pad(rack, note):
    if note < 0 or note >= limits.MIDI_NOTES:
        raise CommandError("Pad note %d out of range" % note)
    return rack.drum_pads[note]


def parameter(dev, index):
    return checked(dev.parameters, index, "Parameter")


def index_of(items, item):
    """Position of `item` in a Live list, by identity; -1 when absent."""
    for i, x in enumerate(items):
        if x is item:
            return i
    return -1
