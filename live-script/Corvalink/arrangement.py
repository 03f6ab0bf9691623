# Arrangement commands: the overview (cue points, loop, switches, each track's arrangement
# clips), the loop brace, metronome, record mode and back to arranger.
from . import limits, lookups
from .errors import CommandError


def _cue_points(song):
    return [{"index": i, "name": c.name, "time": c.time} for i, c in enumerate(song.cue_points)]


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
    "back_to_arranger": back_to_arranger,
}
