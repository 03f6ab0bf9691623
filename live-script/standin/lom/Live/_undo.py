# Live's undo history, for the stand-in: a script brackets a change with begin_undo_step and
# end_undo_step, and the step is kept only when the set differs afterwards (a refused change
# leaves no step). Steps are whole copies of what undo restores: tracks, returns, master,
# scenes, cue points, tempo and loop. The transport, launching and the selection stay out, as
# in Live.
import copy

MAX_STEPS = 100  # older steps are forgotten, as Live's history is bounded
_STATE = ("_tracks", "_returns", "_master", "_scenes", "_cues", "_tempo", "_loop", "_loop_start", "_loop_length")
# Members that change without being an edit: what plays, and note ids handed out on reads.
_TRANSIENT = frozenset(("_playing_slot", "_back_to_arranger", "_next_id"))


def _snapshot(song):
    state = tuple(object.__getattribute__(song, k) for k in _STATE)
    return copy.deepcopy(state, {id(song): song})


def _same(a, b, seen):
    if a is b:
        return True
    if type(a) is not type(b):
        return False
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(_same(x, y, seen) for x, y in zip(a, b))
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(_same(a[k], b[k], seen) for k in a)
    if callable(a):
        return True  # display functions and change hooks, not state
    if hasattr(a, "__dict__"):
        pair = (id(a), id(b))
        if pair in seen:
            return True
        seen.add(pair)
        da, db = vars(a), vars(b)
        if da.keys() != db.keys():
            return False
        return all(k in _TRANSIENT or _same(da[k], db[k], seen) for k in da)
    return a == b


def _playing_rows(tracks):
    return [t._slots.index(t._playing_slot) if t._playing_slot is not None else -1 for t in tracks]


def _restore(song, state):
    view = song._view
    track_at = song._tracks.index(view._track) if view._track in song._tracks else 0
    scene_at = song._scenes.index(view._scene) if view._scene in song._scenes else 0
    playing = _playing_rows(song._tracks)
    for key, value in zip(_STATE, state):
        object.__setattr__(song, key, value)
    # What plays and what is selected is not undone: carried over by position.
    for t, row in zip(song._tracks, playing):
        t._playing_slot = t._slots[row] if 0 <= row < len(t._slots) else None
    view._track = song._tracks[min(track_at, len(song._tracks) - 1)] if song._tracks else None
    view._scene = song._scenes[min(scene_at, len(song._scenes) - 1)] if song._scenes else None


class UndoHistory(object):
    def __init__(self):
        self._undo = []
        self._redo = []
        self._depth = 0
        self._before = None

    def begin(self, song):
        if self._depth == 0:
            self._before = _snapshot(song)
        self._depth += 1

    def end(self, song):
        if self._depth == 0:
            raise RuntimeError("No undo step to end")
        self._depth -= 1
        if self._depth > 0:
            return
        before, self._before = self._before, None
        now = tuple(object.__getattribute__(song, k) for k in _STATE)
        if _same(before, now, set()):
            return
        self._undo.append(before)
        del self._undo[:-MAX_STEPS]
        self._redo = []

    def can_undo(self):
        return bool(self._undo)

    def can_redo(self):
        return bool(self._redo)

    def undo(self, song):
        if not self._undo:
            raise RuntimeError("Nothing to undo")
        self._redo.append(_snapshot(song))
        _restore(song, self._undo.pop())

    def redo(self, song):
        if not self._redo:
            raise RuntimeError("Nothing to redo")
        self._undo.append(_snapshot(song))
        _restore(song, self._redo.pop())
