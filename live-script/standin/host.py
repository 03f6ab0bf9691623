# A tiny stand-in for Live's host: its own thread plays Live's main thread. It builds the control
# surface there, calls its update_display every tick_ms (about 100 ms in Live), runs the
# Live.Base.Timer callbacks the script started at the intervals they asked for, runs other work
# handed to it, and marks itself the only thread allowed to touch the set. One loop sleeps until
# the next of these is due. As time passes (at each tick), it calls the song position's listeners
# while playing, as Live does; listeners' errors go to its log. Tests can pause the ticks (display
# and timers) and give them one at a time.
import queue
import sys
import threading
import time
import traceback

from Live import Application, Base, _base, _listeners

from .browser_catalog import build_browser

DEFAULT_TICK_MS = 100

_WAKE = object()  # a queue item that only makes the loop look at its schedule again
_STOP = object()


class CInstance(object):
    """The handle Live passes to create_instance: the song and Live's log."""

    def __init__(self, song, log):
        self._song = song
        self._log = log

    def song(self):
        return self._song

    def application(self):
        return Application.get_application()

    def log_message(self, message):
        self._log(message)

    def show_message(self, message):
        self._log("[status bar] " + message)


def _stderr_log(message):
    sys.stderr.write(message + "\n")
    sys.stderr.flush()


class FakeLive(object):
    """`timer=False` models a Live whose Live.Base has no Timer."""

    def __init__(self, song, log=_stderr_log, ticking=True, tick_ms=DEFAULT_TICK_MS, timer=True):
        self.song = song
        Application.install(song, build_browser(song))
        self.c_instance = CInstance(song, log)
        self.surface = None
        self.ticks = 0        # display ticks (update_display calls)
        self.timer_ticks = 0  # timer callbacks run
        self._log = log
        self._ticking = ticking
        self._tick_seconds = tick_ms / 1000.0
        self._with_timer = timer
        self._timers = {}  # started Live.Base.Timer -> when it is next due; host thread only
        self._next_display = 0.0
        self._calls = queue.Queue()  # (function, result box, done event), _WAKE or _STOP
        self._stopped = False
        self._thread = threading.Thread(target=self._run, name="live-main")
        self._thread.daemon = True

    def start(self, create_instance):
        """Builds the surface on Live's thread; returns it once built."""
        Base.attach(self, self._with_timer)
        _listeners.set_error_report(self._log)
        self._thread.start()
        self.surface = self.call(lambda: create_instance(self.c_instance))
        return self.surface

    def call(self, fn, timeout=10.0):
        """Runs fn() on Live's thread and returns its result (re-raising its error)."""
        box = {}
        done = threading.Event()
        self._calls.put((fn, box, done))
        if not done.wait(timeout):
            raise RuntimeError("Live's thread did not run the call in time")
        if "error" in box:
            raise box["error"]
        return box["value"]

    def tick(self):
        """One display tick now, on Live's thread, whether or not ticking is paused."""
        self.call(self._display_tick)

    def fire_timers(self):
        """Runs every started timer's callback once now, on Live's thread; returns how many ran."""
        return self.call(lambda: self._fire(list(self._timers)))

    def set_ticking(self, on):
        self._ticking = on
        self._calls.put(_WAKE)

    def stop(self):
        if self._stopped:
            return
        self._stopped = True
        if self.surface is not None and self._thread.is_alive():
            try:
                self.call(self.surface.disconnect)
            except RuntimeError:
                pass
        self._calls.put(_STOP)
        if self._thread.is_alive():
            self._thread.join(5.0)
        Base.detach(self)
        _listeners.set_error_report(None)

    # Called by Live.Base.Timer, on Live's thread.

    def add_timer(self, timer):
        self._timers[timer] = time.monotonic() + timer._period()

    def remove_timer(self, timer):
        self._timers.pop(timer, None)

    # Live's thread.

    def _clock_moved(self):
        if self.song is not None:
            self.song._clock_moved()

    def _display_tick(self):
        self.ticks += 1
        self._clock_moved()
        self.surface.update_display()

    def _fire(self, timers):
        self._clock_moved()
        ran = 0
        for timer in timers:
            if timer in self._timers:  # a callback may have stopped another timer
                self.timer_ticks += 1
                ran += 1
                self._logged(timer._fire)  # the timer stops itself; the others still run
        return ran

    def _run_due(self):
        """Runs the display tick and the timers that are due; returns when the next one is."""
        now = time.monotonic()
        if now >= self._next_display:
            self._next_display = _next(self._next_display, self._tick_seconds, now)
            if self.surface is not None:
                self._logged(self._display_tick)
        due = [timer for timer, at in self._timers.items() if at <= now]
        for timer in due:
            if timer in self._timers:
                self._timers[timer] = _next(self._timers[timer], timer._period(), now)
        if due:
            self._logged(lambda: self._fire(due))
        return min([self._next_display] + list(self._timers.values()))

    def _logged(self, fn):
        # As Live does, an error a script raises in a callback goes to the log; the host runs on.
        try:
            fn()
        except Exception:
            self._log(traceback.format_exc())

    def _run(self):
        _base.set_owner_thread(threading.get_ident())
        self._next_display = time.monotonic() + self._tick_seconds
        next_due = self._next_display
        while True:
            timeout = max(0.0, next_due - time.monotonic()) if self._ticking else None
            try:
                item = self._calls.get(timeout=timeout)
            except queue.Empty:
                item = _WAKE
            if item is _STOP:
                return
            if item is not _WAKE:
                fn, box, done = item
                try:
                    box["value"] = fn()
                except Exception as e:  # handed back to the caller
                    box["error"] = e
                done.set()
            if self._ticking:
                next_due = self._run_due()


def _next(previous, period, now):
    """The next due time on a steady pace; after a stall, one period from now."""
    following = previous + period
    return following if following > now else now + period
