# Live's listeners, for the stand-in: add_<prop>_listener, remove_<prop>_listener and
# <prop>_has_listener on the objects of the set, and their delivery, with Live's rules. A listener
# is called with no argument, on Live's thread, when its property changes; adding one twice or
# removing one never added raises; while listeners are being called, any change to the set raises
# "Changes cannot be triggered by notifications" (a script must defer its changes to a tick); an
# error a listener raises goes to Live's log and the other listeners are still called.
#
# The listeners are kept beside the objects, not in them: the undo journal notes an object's
# members and duplicating a track copies them, and neither may touch a script's listeners.
import sys
import traceback
import weakref

CHANGE_IN_NOTIFICATION = "Changes cannot be triggered by notifications"

_registry = weakref.WeakKeyDictionary()  # object -> {property: [listener, ...]}
_delivering = [0]  # how deep listeners are being called now
_report = {"error": None}  # where listeners' errors go: the host's log; stderr without a host


def set_error_report(report):
    """Sends the tracebacks of listeners' errors to report(text); None: to stderr."""
    _report["error"] = report


def check_not_delivering():
    if _delivering[0]:
        raise RuntimeError(CHANGE_IN_NOTIFICATION)


def delivering():
    return _delivering[0] > 0


def notify(obj, prop):
    """Calls the listeners of obj's prop, as Live does when it changes."""
    entry = _registry.get(obj)
    if not entry:
        return
    listeners = entry.get(prop)
    if not listeners:
        return
    _delivering[0] += 1
    try:
        for listener in list(listeners):  # a listener may add or remove listeners
            try:
                listener()
            except Exception:
                text = traceback.format_exc()
                report = _report["error"]
                if report is None:
                    sys.stderr.write(text)
                else:
                    report(text)
    finally:
        _delivering[0] -= 1


def count(obj):
    """How many listeners obj holds, all properties together."""
    entry = _registry.get(obj)
    return sum(len(v) for v in entry.values()) if entry else 0


def _add(obj, prop, listener):
    if not callable(listener):
        raise TypeError("A listener must be callable")
    listeners = _registry.setdefault(obj, {}).setdefault(prop, [])
    if listener in listeners:
        raise RuntimeError("Listener is already connected to %s" % prop)
    listeners.append(listener)


def _remove(obj, prop, listener):
    entry = _registry.get(obj)
    listeners = entry.get(prop) if entry else None
    if not listeners or listener not in listeners:
        raise RuntimeError("Listener is not connected to %s" % prop)
    listeners.remove(listener)
    if not listeners:
        del entry[prop]


def _has(obj, prop, listener):
    entry = _registry.get(obj)
    return bool(entry) and listener in entry.get(prop, ())


def methods(prop):
    """The three listener methods Live gives an object for prop, by name."""

    def add(self, listener):
        _add(self, prop, listener)

    def remove(self, listener):
        _remove(self, prop, listener)

    def has(self, listener):
        return _has(self, prop, listener)

    add.__name__ = "add_%s_listener" % prop
    remove.__name__ = "remove_%s_listener" % prop
    has.__name__ = "%s_has_listener" % prop
    return {add.__name__: add, remove.__name__: remove, has.__name__: has}
