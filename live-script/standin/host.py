# A tiny stand-in for Live's host: its own thread plays Live's main thread. It builds the control
# surface there, ticks it (update_display) every TICK_SECONDS, runs other work handed to it, and
# marks itself the only thread allowed to touch the set. Tests can pause the ticks and give them
# one at a time.
import queue
import sys
import threading
import time

from Live import Application, _base

from .browser_catalog import build_browser

TICK_SECONDS = 0.02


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
    def __init__(self, song, log=_stderr_log, ticking=True):
        self.song = song
        Application.install(song, build_browser(song))
        self.c_instance = CInstance(song, log)
        self.surface = None
        self.ticks = 0
        self._ticking = ticking
        self._calls = queue.Queue()  # (function, result box, done event)
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, name="live-main")
        self._thread.daemon = True

    def start(self, create_instance):
        """Builds the surface on Live's thread; returns it once built."""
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
        """One tick now, on Live's thread, whether or not ticking is paused."""
        self.call(self._tick)

    def set_ticking(self, on):
        self._ticking = on

    def stop(self):
        if self._stop.is_set():
            return
        if self.surface is not None and self._thread.is_alive():
            try:
                self.call(self.surface.disconnect)
            except RuntimeError:
                pass
        self._stop.set()
        self._thread.join(5.0)

    def _tick(self):
        self.ticks += 1
        self.surface.update_display()

    def _run(self):
        _base.set_owner_thread(threading.get_ident())
        next_tick = time.monotonic() + TICK_SECONDS
        while not self._stop.is_set():
            try:
                fn, box, done = self._calls.get(timeout=max(0.0, next_tick - time.monotonic()))
                try:
                    box["value"] = fn()
                except Exception as e:  # handed back to the caller
                    box["error"] = e
                done.set()
            except queue.Empty:
                pass
            # Ticks keep their pace however many calls arrive in between.
            if time.monotonic() >= next_tick:
                next_tick = time.monotonic() + TICK_SECONDS
                if self._ticking and self.surface is not None:
                    self._tick()
