# Live's undo history, for the stand-in: a script brackets a change with begin_undo_step and
# end_undo_step, and the step is kept only when the set differs afterwards (a refused change
# leaves no step). A step is the journal of what changed (see _base): undoing it puts back the
# values noted, and notes what it replaces so that redo can put those back in turn; once all are
# back, the listeners of what changed are called, as Live calls them after an undo. The
# transport, launching and the selection are never undone, as in Live.
from . import _base

MAX_STEPS = 100  # older steps are forgotten, as Live's history is bounded


def _current(target, name):
    if name is None:
        return list(target)
    return target.__dict__.get(name, _base._MISSING)


def _changed(entry):
    target, name, before = entry
    now = _current(target, name)
    if name is None:
        return len(now) != len(before) or any(a is not b and a != b for a, b in zip(now, before))
    return now is not before and now != before


def _put_back(entries):
    """Puts the noted values back and tells the listeners; returns the entries that undo this."""
    _base._listeners.check_not_delivering()
    reverse = []
    for target, name, before in reversed(entries):
        reverse.append((target, name, _current(target, name)))
        if name is None:
            list.__setitem__(target, slice(None), before)
        elif before is _base._MISSING:
            object.__delattr__(target, name)
        else:
            object.__setattr__(target, name, before)
    for target, name, _ in reverse:
        _base.announce(target, name)
    return reverse


def _fix_selection(song):
    # The selection is not undone, but it cannot point at what undo took away.
    view = song._view
    if view._track not in song._tracks and view._track not in song._returns and view._track is not song._master:
        view._track = song._tracks[0] if song._tracks else None
    if view._scene not in song._scenes:
        view._scene = song._scenes[0] if song._scenes else None
    for t in song._tracks:
        if t._playing_slot is not None and t._playing_slot not in t._slots:
            t._playing_slot = None


class UndoHistory(object):
    def __init__(self):
        self._undo = []
        self._redo = []
        self._depth = 0

    def begin(self, song):
        if self._depth == 0:
            _base.open_journal()
        self._depth += 1

    def end(self, song):
        if self._depth == 0:
            raise RuntimeError("No undo step to end")
        self._depth -= 1
        if self._depth > 0:
            return
        step = [e for e in _base.close_journal() if _changed(e)]
        if not step:
            return
        self._undo.append(step)
        del self._undo[:-MAX_STEPS]
        self._redo = []

    def can_undo(self):
        return bool(self._undo)

    def can_redo(self):
        return bool(self._redo)

    def undo(self, song):
        if not self._undo:
            raise RuntimeError("Nothing to undo")
        self._redo.append(_put_back(self._undo.pop()))
        _fix_selection(song)

    def redo(self, song):
        if not self._redo:
            raise RuntimeError("Nothing to redo")
        self._undo.append(_put_back(self._redo.pop()))
        _fix_selection(song)
