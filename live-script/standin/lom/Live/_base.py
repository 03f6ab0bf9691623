# The thread rule of Live's object model: it may only be touched on Live's main thread. The
# stand-in host names that thread; every public attribute read or write from another thread
# raises, so a script that reaches into the set from a socket thread fails its tests.
import threading

_owner = {"ident": None}


def set_owner_thread(ident):
    """Names the thread allowed to touch the set; None lifts the rule (building a set)."""
    _owner["ident"] = ident


def check_thread():
    owner = _owner["ident"]
    if owner is not None and threading.get_ident() != owner:
        raise RuntimeError("Live's object model was used off Live's main thread")


class LomObject(object):
    """Base of every stand-in object: public attributes are checked against the owner thread."""

    def __getattribute__(self, name):
        if not name.startswith("_"):
            check_thread()
        return object.__getattribute__(self, name)

    def __setattr__(self, name, value):
        if not name.startswith("_"):
            check_thread()
        object.__setattr__(self, name, value)
