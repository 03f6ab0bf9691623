# Arrangement commands: the overview (cue points, loop, switches, each track's arrangement
# clips), the loop brace, metronome, record mode, cue points and back to arranger.
from . import limits, lookups
from .errors import CommandError


def _cues_by_time(song):
    """Live lists cue points in the order they were set, not by time; every cue command reads
    them by time (the list it answers, an index, next and previous). A stable sort, so cues at
    one time keep Live's order."""
    return sorted(song.cue_points, key=lambda c: c.time)


def _cue_points(song):
    return [{"index": i, "name": c.name, "time": c.time} for i, c in enumerate(_cues_by_time(song))]


def _arrangement_clips(t):
    clips = getattr(t, "arrangement_clips", ())  # Live 11 and later
    return [{"index": i, "name": c.name, "start_time": c.start_time, "end_time": c.end_time, "length": c.length,
             "muted": c.muted, "is_audio_clip": c.is_audio_clip, "color": c.color} for i, c in enumerate(clips)]


def get_arrangement_info(song, p):
    tracks = []
    for i, t in enumerate(song.tracks):
        tracks.append({"index": i, "name": t.name, "arm": t.arm if t.can_be_armed else False,
                       "back_to_arranger": bool(getattr(t, "back_to_arranger", False)),
                       "clips": _arrangement_clips(t)})
    return {"cue_points": _cue_points(song), "song_length": song.song_length,
            "current_song_time": song.current_song_time, "is_playing": song.is_playing,
            "signature_numerator": song.signature_numerator, "signature_denominator": song.signature_denominator,
            "tempo": song.tempo, "loop": song.loop, "loop_start": song.loop_start, "loop_length": song.loop_length,
            "metronome": song.metronome, "record_mode": song.record_mode,
            "back_to_arranger": any(tr["back_to_arranger"] for tr in tracks),
            "selected_track": lookups.index_of(song.tracks, song.view.selected_track), "tracks": tracks}


def _song_position(p, key, default):
    t = p.number(key, default)
    if t < 0.0 or t > limits.MAX_SONG_TIME:
        raise CommandError("%s must be between 0 and 1000000 beats" % key)
    return t


def set_loop(song, p):
    """Only the members given change; the loop keeps its other settings."""
    enabled = p.flag("enabled", song.loop)
    start = _song_position(p, "start", 0.0) if p.has("start") else song.loop_start
    length = p.number("length", song.loop_length)
    if not 0.0 < length <= limits.MAX_SONG_TIME:
        raise CommandError("Loop length must be positive")
    song.loop_start = start
    song.loop_length = length
    song.loop = enabled
    return {"loop": song.loop, "loop_start": song.loop_start, "loop_length": song.loop_length}


def set_metronome(song, p):
    song.metronome = p.flag("enabled", not song.metronome)
    return {"metronome": song.metronome}


def set_record_mode(song, p):
    song.record_mode = p.flag("enabled", not song.record_mode)
    return {"record_mode": song.record_mode}


def _cue_at(song, t):
    for c in _cues_by_time(song):
        if abs(c.time - t) < limits.CUE_TOLERANCE:
            return c
    return None


def _find_cue(song, p, name_is_new=False):
    """The cue point addressed: by "index" when given, else by "name" (unless the name is the
    new one, as for a rename), else the one at "time"."""
    cues = _cues_by_time(song)
    if p.has("index"):
        return lookups.checked(cues, p.integer("index", 0), "Cue")
    if not name_is_new and p.has("name") and not p.has("time"):
        name = p.text("name", "")
        for c in cues:
            if c.name == name:
                return c
        raise CommandError("No cue point named " + name)
    t = p.number("time", 0.0)
    hit = _cue_at(song, t)
    if hit is None:
        raise CommandError("No cue point at beat %s" % _beat_text(t))
    return hit


def _beat_text(t):
    """As the bridge writes a number: whole numbers without a point, others to 12 digits."""
    return str(int(t)) if t == int(t) else "%.12g" % t


def _toggle_cue_at(song, t):
    """Live sets or deletes a cue point at the song position: the position goes there for the
    call and comes back (while playing, playback jumps there and back)."""
    here = song.current_song_time
    song.current_song_time = t
    song.set_or_delete_cue()
    song.current_song_time = here


def _add_cue(song, t, name):
    """A cue point at t named `name`; Live holds one cue point per time, so one already there
    is renamed."""
    existing = _cue_at(song, t)
    if existing is None:
        _toggle_cue_at(song, t)
        existing = _cue_at(song, t)
    existing.name = name


def _jump_to_neighbour(song, forward):
    here = song.current_song_time
    hit = None
    for c in _cues_by_time(song):
        if forward and c.time > here + limits.CUE_TOLERANCE and hit is None:
            hit = c
        if not forward and c.time < here - limits.CUE_TOLERANCE:
            hit = c
    if hit is not None:
        hit.jump()


def jump_to_cue(song, p):
    """Actions: next, prev (previous), jump (goto), toggle, add, rename, delete, move."""
    action = p.text("action", "next")
    if action in ("next", "prev", "previous"):
        _jump_to_neighbour(song, action == "next")
    elif action in ("jump", "goto"):
        _find_cue(song, p).jump()
    elif action in ("toggle", "add"):
        t = _song_position(p, "time", 0.0) if p.has("time") else song.current_song_time
        name = p.text("name", str(len(song.cue_points) + 1))
        existing = _cue_at(song, t)
        if action == "toggle" and existing is not None:
            _toggle_cue_at(song, existing.time)
        else:
            _add_cue(song, t, name)
    elif action == "rename":
        cue = _find_cue(song, p, name_is_new=True)
        cue.name = p.text("name", "")
    elif action == "delete":
        _toggle_cue_at(song, _find_cue(song, p).time)
    elif action == "move":
        # A cue point's time cannot be set: it is deleted and set again at the new time.
        cue = _find_cue(song, p)
        to = _song_position(p, "new_time", cue.time)
        name = cue.name
        _toggle_cue_at(song, cue.time)
        _add_cue(song, to, name)
    else:
        raise CommandError("Unknown cue action: " + action)
    return {"action": action, "current_song_time": song.current_song_time, "cue_points": _cue_points(song)}


def back_to_arranger(song, p):
    """One track ("track_index") or every track follows the arrangement again."""
    if p.has("track_index"):
        lookups.track(song, p.integer("track_index", 0)).back_to_arranger = False
    else:
        song.back_to_arranger = False
    return {"back_to_arranger": False}


COMMANDS = {
    "get_arrangement_info": get_arrangement_info,
    "set_loop": set_loop,
    "set_metronome": set_metronome,
    "set_record_mode": set_record_mode,
    "jump_to_cue": jump_to_cue,
    "back_to_arranger": back_to_arranger,
}
