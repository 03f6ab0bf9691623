# Notes as the protocol carries them: objects {"pitch","start_time","duration","velocity","mute"}
# or tuples [pitch, start, duration, velocity, mute]. Every note is checked before any is
# written, and the first bad one is named.
import math

from . import limits
from .errors import CommandError
from .params import Params


def _from_tuple(t, i):
    if len(t) < 4:
        raise CommandError("Note %d needs pitch, start, duration and velocity" % i)
    for v in t[:4]:
        if isinstance(v, bool) or not isinstance(v, (int, float)):
            raise CommandError("Note %d has a non-numeric field" % i)
    return (int(t[0]), float(t[1]), float(t[2]), int(t[3]), bool(t[4]) if len(t) > 4 else False)


def _from_object(o):
    p = Params(o)
    start = p.number("start_time", p.number("start", 0.0))
    velocity = p.number("velocity", 100.0)
    return (p.integer("pitch", -1), start, p.number("duration", 0.25),
            int(math.floor(abs(velocity) + 0.5) * (1 if velocity >= 0 else -1)), p.flag("mute", False))


def _check(note, i):
    pitch, start, duration, velocity, _ = note
    if pitch < 0 or pitch >= limits.MIDI_NOTES:
        raise CommandError("Note %d has pitch %d out of range" % (i, pitch))
    if start < 0.0:
        raise CommandError("Note %d starts before the clip" % i)
    if not duration > 0.0:
        raise CommandError("Note %d has no duration" % i)
    if velocity < 1 or velocity > 127:
        raise CommandError("Note %d has velocity %d out of range" % (i, velocity))


def parse_notes(notes):
    """[(pitch, start, duration, velocity, mute)], in the order given; raises CommandError."""
    if not isinstance(notes, list):
        raise CommandError("Parameter notes must be an array")
    if len(notes) > limits.MAX_NOTES:
        raise CommandError("Too many notes")
    out = []
    for i, item in enumerate(notes):
        if isinstance(item, list):
            note = _from_tuple(item, i)
        elif isinstance(item, dict):
            note = _from_object(item)
        else:
            raise CommandError("Note %d must be an object" % i)
        _check(note, i)
        out.append(note)
    return out


def replace_notes(clip, notes):
    """Replaces every note of a MIDI clip with `notes` (already checked)."""
    import Live  # only inside Live (or its stand-in): the module is not importable elsewhere

    clip.remove_notes_extended(0, limits.MIDI_NOTES, 0.0, limits.MAX_SONG_TIME)
    new_notes = [Live.Clip.MidiNoteSpecification(pitch=n[0], start_time=n[1], duration=n[2], velocity=float(n[3]),
                                             mute=n[4]) for n in notes]
    if new_notes:
        clip.add_new_notes(tuple(new_notes))


def set_midi_notes(clip, raw_notes):
    """Replaces a MIDI clip's notes with `raw_notes` (the request's list); the reply's members."""
    if not clip.is_midi_clip:
        raise CommandError("Clip is not a MIDI clip")
    notes = parse_notes(raw_notes)
    replace_notes(clip, notes)
    return {"note_count": len(notes)}
