# Session clip commands: launch and stop, create, delete, rename, mute, double, duplicate, the
# notes of MIDI clips and the controls of audio clips. Indices and contents are checked before
# the first change.
from . import limits, lookups, views
from .errors import CommandError
from .audio_settings import apply_audio_settings
from .notes import set_midi_notes


def _ref(p):
    return p.integer("track_index", 0), p.integer("clip_index", 0)


def fire_clip(song, p):
    """Firing an empty slot stops its track, as the slot's stop button does."""
    t, c = _ref(p)
    slot = lookups.slot(song, t, c)
    if not slot.has_clip:
        slot.fire()
        return {"fired": False, "track_index": t, "clip_index": c}
    slot.fire()
    return {"fired": True, "track_index": t, "clip_index": c, "name": slot.clip.name}


def stop_clip(song, p):
    t, c = _ref(p)
    slot = lookups.slot(song, t, c)
    if slot.has_clip and slot.is_playing:
        slot.stop()
    return {"stopped": True, "track_index": t, "clip_index": c}


def create_clip(song, p):
    t, c = _ref(p)
    slot = lookups.slot(song, t, c)
    track = song.tracks[t]
    if not track.has_midi_input:
        raise CommandError("Clips can only be created on MIDI tracks")
    if slot.has_clip:
        raise CommandError("Clip slot %d of track %d already has a clip" % (c, t))
    length = p.number("length", 4.0)
    if not 0.0 < length <= limits.MAX_CLIP_LENGTH:
        raise CommandError("Clip length must be between 0 and 4096 beats")
    name = p.text("name", "")
    slot.create_clip(length)
    slot.clip.name = name
    return views.clip_slot_info(track, c)


def delete_clip(song, p):
    t, c = _ref(p)
    lookups.clip(song, t, c)
    song.tracks[t].clip_slots[c].delete_clip()
    return {"deleted": True, "track_index": t, "clip_index": c}


def set_clip_name(song, p):
    t, c = _ref(p)
    clip = lookups.clip(song, t, c)
    clip.name = p.text("name", "")
    return {"name": clip.name}


def mute_clip(song, p):
    """Without "muted" the clip's activator toggles."""
    t, c = _ref(p)
    clip = lookups.clip(song, t, c)
    clip.muted = p.flag("muted", not clip.muted)
    return {"muted": clip.muted}


def double_clip(song, p):
    t, c = _ref(p)
    clip = lookups.clip(song, t, c)
    if clip.length * 2.0 > limits.MAX_CLIP_LENGTH:
        raise CommandError("Clip is too long to double")
    clip.duplicate_loop()
    notes = len(views.read_notes(clip)) if clip.is_midi_clip else 0
    return {"length": clip.length, "note_count": notes}


def duplicate_clip(song, p):
    """To "target_track_index"/"target_clip_index" when given (replacing what is there), else
    into the slot below, a scene being added when that one is taken, as Live does."""
    t, c = _ref(p)
    clip = lookups.clip(song, t, c)
    if not p.has("target_track_index") and not p.has("target_clip_index"):
        return {"track_index": t, "clip_index": song.tracks[t].duplicate_clip_slot(c)}
    to_t = p.integer("target_track_index", t)
    to_c = p.integer("target_clip_index", c)
    dest = lookups.slot(song, to_t, to_c)
    target = song.tracks[to_t]
    fits = target.has_midi_input if clip.is_midi_clip else target.has_audio_input
    if not fits:
        raise CommandError("%s clip cannot go on track %d" % ("A MIDI" if clip.is_midi_clip else "An audio", to_t))
    song.tracks[t].clip_slots[c].duplicate_clip_to(dest)
    return {"track_index": to_t, "clip_index": to_c}


def set_session_clip_audio(song, p):
    t, c = _ref(p)
    clip = lookups.clip(song, t, c)
    apply_audio_settings(clip, p)
    return views.clip_detail(clip, song.tracks[t], t, c)


def set_clip_notes(song, p):
    t, c = _ref(p)
    return set_midi_notes(lookups.clip(song, t, c), p.raw("notes"))


def get_clip_notes(song, p):
    t, c = _ref(p)
    return views.clip_detail(lookups.clip(song, t, c), song.tracks[t], t, c)


COMMANDS = {
    "fire_clip": fire_clip,
    "stop_clip": stop_clip,
    "create_clip": create_clip,
    "delete_clip": delete_clip,
    "set_clip_name": set_clip_name,
    "mute_clip": mute_clip,
    "double_clip": double_clip,
    "duplicate_clip": duplicate_clip,
    "set_session_clip_audio": set_session_clip_audio,
    "set_clip_notes": set_clip_notes,
    "get_clip_notes": get_clip_notes,
}
