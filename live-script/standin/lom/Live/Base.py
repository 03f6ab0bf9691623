# Stand-in of Live.Base, the part a control script uses: Timer, a callback Live runs on its main
# thread every `interval` milliseconds once started (again and again with repeat=True). As Live's
# does, a timer whose callback raises stops for good (until started again); the error goes to the
# host's log. The stand-in host runs the started timers; a host modelling a Live without the timer
# hides the class.
from . import _base

MIN_INTERVAL_MS = 1  # the stand-in's floor; a real Live fires no faster than its main loop runs

_host = {"current": None}


class Timer(object):
    def __init__(self, callback, interval, repeat=False, start=False):
        self._callback = callback
        self._interval = interval  # milliseconds
        self._repeat = bool(repeat)
        self._running = False
        if start:
            self.start()

    @property
    def running(self):
        return self._running

    def start(self):
        _base.check_thread()
        host = _host["current"]
        if host is None:
            raise RuntimeError("No Live host runs timers")
        self._running = True
        host.add_timer(self)

    def stop(self):
        _base.check_thread()
        self._running = False
        host = _host["current"]
        if host is not None:
            host.remove_timer(self)

    def restart(self):
        self.stop()
        self.start()

    # For the host, on Live's thread.

    def _period(self):
        return max(self._interval, MIN_INTERVAL_MS) / 1000.0

    def _fire(self):
        if not self._repeat:
            self.stop()
        try:
            self._callback()
        except Exception:
            self.stop()  # "errors in the callback will stop the timer", in Live's own words
            raise


_TIMER = Timer


def attach(host, with_timer=True):
    """The stand-in host's set-up: it runs started timers; without the timer, Base has no Timer."""
    _host["current"] = host
    if with_timer:
        globals()["Timer"] = _TIMER
    else:
        globals().pop("Timer", None)


def detach(host):
    if _host["current"] is host:
        _host["current"] = None
        globals()["Timer"] = _TIMER
