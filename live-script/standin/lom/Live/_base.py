# The rules every stand-in object shares. The thread rule of Live's object model: it may only be
# touched on Live's main thread; the stand-in host names that thread, and every public attribute
# read or write from another thread raises, so a script that reaches into the set from a socket
# thread fails its tests. And the undo journal: while an undo step is open, the first change of
# each attribute and list of the set is noted with what it held before, so that undo costs what
# the step changed, not a copy of the set. And Live's listeners: a class names which of its
# members stand for which listenable properties (_NOTIFIES), and a change of such a member, made
# however it is made, calls the property's listeners (see _listeners for Live's rules).
import threading
import types

from . import _listeners, palette

_owner = {"ident": None}
_get_ident = threading.get_ident
_journal = {"open": None}  # the open step: {key: (target, name or None, value before)}

# Members that change without being edits of the set, and are never undone: what plays, the
# transport, the selection, switches of the transport bar, note ids handed out on reads.
TRANSIENT = frozenset(("_playing_slot", "_back_to_arranger", "_next_id", "_anchor_beats", "_anchor_clock",
                       "_playing", "_track", "_scene", "_detail_clip", "_metronome", "_record_mode",
                       "_automation_arm", "_automation_overridden", "_hotswap_target"))


def set_owner_thread(ident):
    """Names the thread allowed to touch the set; None lifts the rule (building a set)."""
    _owner["ident"] = ident


_OFF_THREAD = "Live's object model was used off Live's main thread"


def check_thread():
    owner = _owner["ident"]
    if owner is not None and threading.get_ident() != owner:
        raise RuntimeError(_OFF_THREAD)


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
    """A list of the set: its changes are noted while an undo step is open, and when it is a
    listenable member (a track's devices, the song's tracks...) they call its owner's listeners."""

    _owner = None  # (object, member name) for a listenable member


def _noting(name):
    method = getattr(list, name)

    def noted(self, *args, **kwargs):
        _listeners.check_not_delivering()
        _note_list(self)
        result = method(self, *args, **kwargs)
        if self._owner is not None:
            owner, member = self._owner
            owner._state_changed(member, None)
        return result
    noted.__name__ = name
    return noted


for _name in ("append", "extend", "insert", "remove", "pop", "clear", "sort", "reverse", "__setitem__",
              "__delitem__", "__iadd__"):
    setattr(JournalList, _name, _noting(_name))


def _checked(fn):
    """`fn`, refusing to run off the owner thread."""
    if fn is None or getattr(fn, "_thread_checked", False):
        return fn

    def checked(*args, **kwargs):
        owner = _owner["ident"]
        if owner is not None and _get_ident() != owner:
            raise RuntimeError(_OFF_THREAD)
        return fn(*args, **kwargs)

    checked.__name__ = getattr(fn, "__name__", "checked")
    checked.__doc__ = fn.__doc__
    checked._thread_checked = True
    return checked


def _checked_member(value):
    """A class member with the thread rule on: properties and methods; anything else as it is."""
    if isinstance(value, property):
        if getattr(value.fget, "_thread_checked", False):
            return value
        return property(_checked(value.fget), _checked(value.fset), _checked(value.fdel), value.__doc__)
    if isinstance(value, types.FunctionType):
        return _checked(value)
    return value


def announce(target, name):
    """Calls the listeners a member's change concerns, for changes made around __setattr__ (undo
    puts values back directly); name None: target is a list of the set."""
    if name is None:
        if target._owner is not None:
            owner, member = target._owner
            owner._state_changed(member, None)
    elif name in type(target)._state_props:
        target._state_changed(name, _MISSING)


class LomObject(object):
    """Base of every stand-in object: public attributes are checked against the owner thread,
    private ones (the state) are noted in an open undo step; lists become JournalLists. A change
    of a member named in _NOTIFIES calls the listeners of the properties it stands for.

    The public attributes of the set are its classes' properties and methods (its state is kept
    in private members), so the thread rule is put on those once per class, here: a check on
    every attribute read instead (__getattribute__) would make the stand-in cost more than the
    script it runs, and measurements of the script meaningless."""

    _NOTIFIES = {}       # member -> the listenable properties its change concerns
    _LISTEN_ONLY = ()    # properties with listeners that no member stands for
    _state_props = {}    # _NOTIFIES of the class and its bases together

    def __init_subclass__(cls, **kwargs):
        super().__init_subclass__(**kwargs)
        state_props, listenable = {}, set()
        for base in reversed(cls.__mro__):
            state_props.update(vars(base).get("_NOTIFIES", {}))
            listenable.update(vars(base).get("_LISTEN_ONLY", ()))
        cls._state_props = state_props
        for props in state_props.values():
            listenable.update(props)
        for prop in listenable:
            for name, method in _listeners.methods(prop).items():
                if not hasattr(cls, name):
                    setattr(cls, name, method)
        names = {name for base in cls.__mro__ for name in vars(base) if not name.startswith("_")}
        for name in names:
            owner = next(base for base in cls.__mro__ if name in vars(base))
            value = vars(owner)[name]
            checked = _checked_member(value)
            if checked is not value:
                setattr(cls, name, checked)

    def __setattr__(self, name, value):
        if not name.startswith("_"):
            check_thread()
            object.__setattr__(self, name, value)
            return
        _listeners.check_not_delivering()
        _note_attribute(self, name)
        if type(value) is list:
            value = JournalList(value)
        props = self._state_props.get(name)
        if props is None:
            object.__setattr__(self, name, value)
            return
        if isinstance(value, JournalList):
            value._owner = (self, name)
        old = self.__dict__.get(name, _MISSING)
        object.__setattr__(self, name, value)
        if old is not value and old != value:
            self._state_changed(name, old)

    def _state_changed(self, member, old):
        """member changed (from old; None for a list changed in place): calls the listeners."""
        for prop in self._state_props[member]:
            _listeners.notify(self, prop)


class Named(object):
    """A name Live shows and a script may set; whatever is given is kept as text."""

    _NOTIFIES = {"_name": ("name",)}

    @property
    def name(self):
        return self._name

    @name.setter
    def name(self, value):
        self._name = str(value)


class Coloured(object):
    """A colour from Live's palette, chosen by index; `color` is its RGB value."""

    _NOTIFIES = {"_color_index": ("color", "color_index")}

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
