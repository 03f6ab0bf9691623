# Arrangement clip commands: copying a scene into the arrangement, and creating, moving,
# duplicating, deleting, muting, resizing and editing arrangement clips. A track's arrangement
# clips are numbered in order of start time. Live cannot move a clip or set its length
# directly: a move is a copy at the new place and the original deleted; a new length moves the
# end marker, the loop tiled (notes repeated) to fill a longer clip or cut to a shorter one.
from . import limits, lookups, views
from .arrangement import _song_position
from .audio_settings import apply_audio_settings
from .errors import CommandError
from .notes import parse_notes, replace_notes, set_midi_notes


def _ref(song, p):
    t, c = p.integer("track_index", 0), p.integer("clip_index", 0)
    return t, c, lookups.arrangement_clip(song, t, c)


def _length(p, key, default):
    length = p.number(key, default)
    if not 0.0 < length <= limits.MAX_SONG_TIME:
        raise CommandError("Clip length must be positive")
    return length


def _tiled_notes(clip, length):
    """The clip's notes repeated every clip length up to `length`, at most MAX_NOTES of them."""
    period = clip.length
    notes = views.read_notes(clip)
    tiled = []
    offset = 0.0
    while notes and offset < length and len(tiled) < limits.MAX_NOTES:
        for n in notes:
            start = n["start_time"] + offset
            if start < length and len(tiled) < limits.MAX_NOTES:
                tiled.append((n["pitch"], start, n["duration"], n["velocity"], n["mute"]))
        offset += period
    return tiled


def fit_to_length(clip, length):
    """Cuts the clip to `length` beats, or loops it out to that length."""
    if length > clip.length:
        if clip.is_midi_clip:
            replace_notes(clip, _tiled_notes(clip, length))
        clip.loop_end = clip.loop_start + length
    else:
        if clip.is_midi_clip:
            clip.remove_notes_extended(0, limits.MIDI_NOTES, length, limits.MAX_SONG_TIME)
        clip.loop_end = min(clip.loop_end, clip.loop_start + length)
    clip.end_marker = clip.start_marker + length


def _fits(clip, track):
    return track.has_midi_input if clip.is_midi_clip else track.has_audio_input


def copy_scene_to_arrangement(song, p):
    """Each clip of the scene's row (or of "track_index" only) goes to the arrangement at
    "start_time" (default: the song position), looped or cut to "bars" bars."""
    scene = p.integer("scene_index", 0)
    lookups.scene(song, scene)
    start = _song_position(p, "start_time", 0.0) if p.has("start_time") else song.current_song_time
    bars = p.integer("bars", 16)
    if bars < 1 or bars > limits.MAX_COPY_BARS:
        raise CommandError("bars must be between 1 and 1024")
    length = float(bars * song.signature_numerator)
    only = p.integer("track_index", 0) if p.has("track_index") else None
    if only is not None:
        lookups.track(song, only)
    created = 0
    for i, t in enumerate(song.tracks):
        if only is not None and i != only:
            continue
        slot = t.clip_slots[scene]
        if not slot.has_clip:
            continue
        fit_to_length(t.duplicate_clip_to_arrangement(slot.clip, start), length)
        created += 1
    return {"scene_index": scene, "start_time": start, "length": length, "clips_created": created}


def _position_key(p):
    for key in ("start_time", "new_time", "time"):
        if p.has(key):
            return key
    return None


def move_arrangement_clip(song, p):
    """To "start_time" (or "new_time", "time"); "target_track_index" moves it to another track
    of its kind."""
    t, c, clip = _ref(song, p)
    key = _position_key(p)
    if key is None and not p.has("target_track_index"):
        raise CommandError("Missing parameter start_time")
    to = p.integer("target_track_index", t)
    dest = lookups.track(song, to)
    if not _fits(clip, dest) or dest.is_foldable:
        raise CommandError("The clip cannot move to track %d" % to)
    start = _song_position(p, key, 0.0) if key else clip.start_time
    moved = dest.duplicate_clip_to_arrangement(clip, start)
    song.tracks[t].delete_clip(clip)
    return {"track_index": to, "clip_index": lookups.index_of(dest.arrangement_clips, moved), "start_time": start}


def duplicate_arrangement_clip(song, p):
    """To "start_time", by default right after the clip."""
    t, c, clip = _ref(song, p)
    start = _song_position(p, "start_time", clip.end_time)
    track = song.tracks[t]
    twin = track.duplicate_clip_to_arrangement(clip, start)
    return {"track_index": t, "clip_index": lookups.index_of(track.arrangement_clips, twin), "start_time": start}


def delete_arrangement_clip(song, p):
    t, c, clip = _ref(song, p)
    song.tracks[t].delete_clip(clip)
    return {"deleted": True, "track_index": t, "clip_index": c}


def mute_arrangement_clip(song, p):
    """Without "muted" the clip's activator toggles."""
    _, _, clip = _ref(song, p)
    clip.muted = p.flag("muted", not clip.muted)
    return {"muted": clip.muted}


def create_arrangement_clip(song, p):
    """A MIDI clip of "length" beats at "start_time" (default: the song position), with "name"
    and "notes" when given."""
    index = p.integer("track_index", 0)
    track = lookups.track(song, index)
    if not track.has_midi_input:
        raise CommandError("Arrangement clips can only be created on MIDI tracks")
    length = _length(p, "length", 4.0)
    start = _song_position(p, "start_time", song.current_song_time)
    name = p.text("name", "")
    notes = parse_notes(p.raw("notes")) if p.has("notes") else None
    clip = track.create_midi_clip(start, length)
    clip.name = name
    if notes:
        replace_notes(clip, notes)
    return {"track_index": index, "clip_index": lookups.index_of(track.arrangement_clips, clip), "start_time": start,
            "length": length}


def resize_arrangement_clip(song, p):
    """New length in "length", or an "end_time"."""
    t, c, clip = _ref(song, p)
    if p.has("end_time"):
        length = p.number("end_time", 0.0) - clip.start_time
        if not 0.0 < length <= limits.MAX_SONG_TIME:
            raise CommandError("Clip length must be positive")
    else:
        length = _length(p, "length", clip.length)
    fit_to_length(clip, length)
    return {"track_index": t, "clip_index": c, "length": clip.length, "end_time": clip.end_time}


def set_arrangement_clip_notes(song, p):
    _, _, clip = _ref(song, p)
    return set_midi_notes(clip, p.raw("notes"))


def set_arrangement_clip_audio(song, p):
    t, c, clip = _ref(song, p)
    apply_audio_settings(clip, p)
    return views.arrangement_clip_detail(clip, song.tracks[t], t, c)


def get_arrangement_clip_detail(song, p):
    t, c, clip = _ref(song, p)
    return views.arrangement_clip_detail(clip, song.tracks[t], t, c)


COMMANDS = {
    "copy_scene_to_arrangement": copy_scene_to_arrangement,
    "move_arrangement_clip": move_arrangement_clip,
    "duplicate_arrangement_clip": duplicate_arrangement_clip,
    "delete_arrangement_clip": delete_arrangement_clip,
    "mute_arrangement_clip": mute_arrangement_clip,
    "create_arrangement_clip": create_arrangement_clip,
    "resize_arrangement_clip": resize_arrangement_clip,
    "set_arrangement_clip_notes": set_arrangement_clip_notes,
    "set_arrangement_clip_audio": set_arrangement_clip_audio,
    "get_arrangement_clip_detail": get_arrangement_clip_detail,
}
