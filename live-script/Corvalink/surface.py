# The control surface Live loads: starts the command server, and at each of Live's display
# ticks (about every 100 ms, on Live's main thread) carries out every command waiting and
# writes the log lines the socket threads left. Live's object model is touched only here.
import os
import threading

from _Framework.ControlSurface import ControlSurface

from . import limits
from .dispatcher import Dispatcher
from .pending import TickQueue
from .server import CommandServer


def _configured_port():
    text = os.environ.get(limits.PORT_ENV, "")
    try:
        return int(text) if text else limits.DEFAULT_PORT
    except ValueError:
        return limits.DEFAULT_PORT


class CorvalinkSurface(ControlSurface):
    def __init__(self, c_instance, port=None):
        ControlSurface.__init__(self, c_instance)
        self._log_lock = threading.Lock()  # guards _log_lines, filled by socket threads
        self._log_lines = []
        self._queue = TickQueue()
        self._dispatcher = Dispatcher(self.song, self.log_message)
        self._server = None
        wanted = _configured_port() if port is None else port
        try:
            self._server = CommandServer(self._queue, wanted, self._defer_log)
        except OSError as e:
            self.log_message("cannot listen on %s:%d: %s" % (limits.HOST, wanted, e))
            return
        self._server.start()
        self.log_message("listening on %s:%d" % (limits.HOST, self._server.port))

    @property
    def port(self):
        """The bound port; None when the server could not start."""
        return self._server.port if self._server is not None else None

    def waiting_commands(self):
        return self._queue.waiting()

    def _defer_log(self, line):
        # Socket threads never call into Live: their lines wait for the next tick.
        with self._log_lock:
            self._log_lines.append(line)

    def update_display(self):
        ControlSurface.update_display(self)
        self._queue.run_pending(self._dispatcher.handle)
        with self._log_lock:
            lines, self._log_lines = self._log_lines, []
        for line in lines:
            self.log_message(line)

    def disconnect(self):
        if self._server is not None:
            self._server.stop()
        self._queue.close()
        ControlSurface.disconnect(self)
