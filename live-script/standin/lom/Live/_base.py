# The rules every stand-in object shares. The thread rule of Live's object model: it may only be
# touched on Live's main thread; the stand-in host names that thread, and every public attribute
# read or write from another thread raises, so a script that reaches into the set from a socket
# thread fails its tests. And the undo journal: while an undo step is open, the first change of
# each attribute and list of the set is noted with what it held before, so that undo costs what
# the step changed, not a copy of the set.
import threading

from . import palette

_owner = {"ident": None}
_journal = {"open": None}  # the open step: {key: (target, name or None, value before)}

# Members that change without being edits of the set, and are never undone: what plays, the
# transport, the selection, switches of the transport bar, note ids handed out on reads.
TRANSIENT = frozenset(("_playing_slot", "_back_to_arranger", "_next_id", "_anchor_beats", "_anchor_clock",
                       "_playing", "_track", "_scene", "_detail_clip", "_metronome", "_record_mode",
                       "_automation_arm", "_automation_overridden", "_hotswap_target"))


def set_owner_thread(ident):
    """Names the thread allowed to touch the set; None lifts the rule (building a set)."""
    _owner["ident"] = ident


def check_thread():
    owner = _owner["ident"]
    if owner is not None and threading.get_ident() != owner:
        raise RuntimeError("Live's object model was used off Live's main thread")


def open_journal():
    _journal["open"] = {}


def close_journal():
    """The changes noted since open_journal: [(target, name or None for a list, value before)]."""
    entries, _journal["open"] = _journal["open"], None
    return list(entries.values()) if entries else []


def _note_attribute(obj, name):
    entries = _journal["open"]
    if entries is None or name in TRANSIENT:
        return
    key = (id(obj), name)
    if key not in entries:
        entries[key] = (obj, name, obj.__dict__.get(name, _MISSING))


def _note_list(items):
    entries = _journal["open"]
    if entries is not None and (id(items), None) not in entries:
        entries[(id(items), None)] = (items, None, list(items))


_MISSING = object()


class JournalList(list):
    """A list of the set: its changes are noted while an undo step is open."""


def _noting(name):
    method = getattr(list, name)

    def noted(self, *args, **kwargs):
        _note_list(self)
        return method(self, *args, **kwargs)
    noted.__name__ = name
    return noted


for _name in ("append", "extend", "insert", "remove", "pop", "clear", "sort", "reverse", "__setitem__",
              "__delitem__", "__iadd__"):
    setattr(JournalList, _name, _noting(_name))


class LomObject(object):
    """Base of every stand-in object: public attributes are checked against the owner thread,
    private ones (the state) are noted in an open undo step; lists become JournalLists."""

    def __getattribute__(self, name):
        if not name.startswith("_"):
            check_thread()
        return object.__getattribute__(self, name)

    def __setattr__(self, name, value):
        if not name.startswith("_"):
            check_thread()
        else:
            _note_attribute(self, name)
            if type(value) is list:
                value = JournalList(value)
        object.__setattr__(self, name, value)


class Named(object):
    """A name Live shows and a script may set; whatever is given is kept as text."""

    @property
    def name(self):
        return self._name

    @name.setter
    def name(self, value):
        self._name = str(value)


class Coloured(object):
    """A colour from Live's palette, chosen by index; `color` is its RGB value."""

    @property
    def color_index(self):
        return self._color_index

    @color_index.setter
    def color_index(self, value):
        if not 0 <= value < palette.SIZE:
            raise ValueError("Color index out of range")
        self._color_index = value

    @property
    def color(self):
        return palette.rgb(self._color_index)
