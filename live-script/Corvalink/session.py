# Song-level commands: session info, transport, tempo, song position, undo and redo, capture
# MIDI and scene actions.
from . import limits, lookups, views
from .errors import CommandError


def get_session_info(song, p):
    return views.session_info(song)


def start_playback(song, p):
    song.start_playing()
    return views.transport_state(song)


def stop_playback(song, p):
    song.stop_playing()
    return views.transport_state(song)


def set_tempo(song, p):
    if not p.has("tempo"):
        raise CommandError("Missing parameter tempo")
    bpm = p.number("tempo", song.tempo)
    if bpm < limits.MIN_TEMPO or bpm > limits.MAX_TEMPO:
        raise CommandError("Tempo must be between %d and %d" % (limits.MIN_TEMPO, limits.MAX_TEMPO))
    song.tempo = bpm
    return {"tempo": song.tempo}


def set_song_time(song, p):
    song.current_song_time = max(0.0, min(p.number("time", 0.0), limits.MAX_SONG_TIME))
    return views.transport_state(song)


def _history_state(song, done_key, done):
    return {done_key: done, "can_undo": song.can_undo, "can_redo": song.can_redo}


def undo(song, p):
    """Nothing to undo is not an error: "undone" says whether a step was undone."""
    done = song.can_undo
    if done:
        song.undo()
    return _history_state(song, "undone", done)


def redo(song, p):
    done = song.can_redo
    if done:
        song.redo()
    return _history_state(song, "redone", done)


def _clips_by_slot(song):
    return [[s.clip if s.has_clip else None for s in t.clip_slots] for t in song.tracks]


def capture_midi(song, p):
    """Live turns what was just played into a clip; the reply names the slot it landed in."""
    if not song.can_capture_midi:
        return {"captured": False}
    before = _clips_by_slot(song)
    song.capture_midi()
    for t, (old, track) in enumerate(zip(before, song.tracks)):
        for c, slot in enumerate(track.clip_slots):
            if slot.has_clip and (c >= len(old) or old[c] is not slot.clip):
                return {"captured": True, "track_index": t, "clip_index": c}
    return {"captured": True}


_CREATE_ACTIONS = ("create", "insert", "add")


def _create_scene(song, p, index):
    count = len(song.scenes)
    at = count if index < 0 else index
    if at > count:
        raise CommandError("Scene index %d out of range" % index)
    name = p.text("name", "")
    scene = song.create_scene(at)
    scene.name = name
    return {"scene_index": at, "scene_count": count + 1}


def scene_action(song, p):
    """fire, stop, select, create (at scene_index, -1 for the end), rename, duplicate, delete."""
    action = p.text("action", "fire")
    index = p.integer("scene_index", 0)
    if action in _CREATE_ACTIONS:
        return _create_scene(song, p, index)
    scene = lookups.scene(song, index)
    count = len(song.scenes)
    if action == "fire":
        scene.fire()
    elif action == "stop":
        song.stop_all_clips()
    elif action == "select":
        song.view.selected_scene = scene
    elif action == "rename":
        scene.name = p.text("name", "")
    elif action == "duplicate":
        song.duplicate_scene(index)
        return {"scene_index": index + 1, "scene_count": count + 1}
    elif action == "delete":
        if count <= 1:
            raise CommandError("Cannot delete the only scene")
        song.delete_scene(index)
    else:
        raise CommandError("Unknown scene action: " + action)
    return {"action": action, "scene_index": index, "scene_count": len(song.scenes)}


COMMANDS = {
    "get_session_info": get_session_info,
    "start_playback": start_playback,
    "stop_playback": stop_playback,
    "set_tempo": set_tempo,
    "set_song_time": set_song_time,
    "undo": undo,
    "redo": redo,
    "capture_midi": capture_midi,
    "scene_action": scene_action,
}
