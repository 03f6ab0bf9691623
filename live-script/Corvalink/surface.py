# The control surface Live loads: opens the command channel and the push channel and serves both
# on Live's main thread, at each display tick (update_display, about every 100 ms) and at each
# tick of Live's fast timer where this Live has one: the commands waiting first, then what changed
# is pushed (a command's own change goes in the same tick). Live's object model is touched only
# here, on that thread. No error leaves a tick (Live stops the timer for good on one), and a timer
# found stopped at a display tick is started again.
import os

from _Framework.ControlSurface import ControlSurface

from . import limits, push
from .dispatcher import Dispatcher
from .refusal_log import RefusalLog
from .server import CommandServer
from .tick_guard import TickGuard


def _configured_port():
    text = os.environ.get(limits.PORT_ENV, "")
    try:
        return int(text) if text else limits.DEFAULT_PORT
    except ValueError:
        return limits.DEFAULT_PORT


class CorvalinkSurface(ControlSurface):
    """port, push_port: None reads them from the environment; push_state=False pushes nothing."""

    def __init__(self, c_instance, port=None, push_port=None, push_state=True):
        ControlSurface.__init__(self, c_instance)
        self._dispatcher = Dispatcher(self.song, self.log_message)
        self._server = None
        self._pusher = None
        self._timer = None
        self._guard = TickGuard(self.log_message)
        self._timer_log = RefusalLog(self.log_message)  # restarts: once, then at most once a minute
        if push_state:
            self._pusher = self._start_push(push.configured_port() if push_port is None else push_port)
        wanted = _configured_port() if port is None else port
        try:
            self._server = CommandServer(wanted, self.log_message, push_port=self._push_source_port)
        except OSError as e:
            self.log_message("cannot listen on %s:%d: %s" % (limits.HOST, wanted, e))
        else:
            self.log_message("listening on %s:%d" % (limits.HOST, self._server.port))
        if self._server is not None or self._pusher is not None:
            self._timer = self._start_timer()

    @property
    def port(self):
        """The bound port; None when the server could not start."""
        return self._server.port if self._server is not None else None

    @property
    def push_port(self):
        """Where the state is pushed; None when it is not."""
        return self._pusher.port if self._pusher is not None else None

    def _push_source_port(self):
        """The port the pushed state leaves from, for the proven bridge; 0 when nothing is pushed."""
        return self._pusher.source_port if self._pusher is not None else 0

    @property
    def uses_timer(self):
        """True when the script ticks on Live's fast timer as well as on update_display."""
        return self._timer is not None and self._timer.running

    def _start_timer(self):
        # Live's own scripts tick on Live.Base.Timer; a Live without it (or refusing it) still
        # calls update_display, only less often.
        try:
            import Live

            timer = Live.Base.Timer(callback=self._on_timer, interval=limits.TIMER_INTERVAL_MS, repeat=True)
            timer.start()
        except Exception as e:  # ImportError, AttributeError, or Live's refusal
            self.log_message("no fast timer (%s: %s): serving commands at display ticks only"
                             % (type(e).__name__, e))
            return None
        return timer

    def _start_push(self, port):
        try:
            pusher = push.Pusher(self.song(), port, self.log_message)
        except Exception as e:  # no socket to be had, Live refusing: the script still answers commands
            self.log_message("cannot push to %s:%d: %s" % (limits.HOST, port, e))
            return None
        self.log_message("pushing to %s:%d" % (limits.HOST, port))
        return pusher

    def _tick(self):
        if self._server is not None:
            self._server.poll(self._dispatcher.handle)
        if self._pusher is not None:
            self._pusher.tick()

    def _keep_timer(self):
        # Live's timer stops for good when its callback raises, or when Live stops it; the guard
        # keeps the first from happening, and this undoes either at the next display tick.
        timer = self._timer
        if timer is None:
            return
        try:
            if timer.running:
                return
            timer.start()
        except Exception as e:
            self._timer = None
            self.log_message("the fast timer stopped and cannot start again (%s: %s): serving commands "
                             "at display ticks only" % (type(e).__name__, e))
            return
        self._timer_log("the fast timer had stopped: started it again")

    def _on_timer(self):
        self._guard.run(self._tick)

    def update_display(self):
        ControlSurface.update_display(self)
        self._guard.run(self._keep_timer)
        self._guard.run(self._tick)

    def disconnect(self):
        if self._timer is not None:
            try:
                self._timer.stop()
            except Exception:  # nothing left to do about a timer Live will drop anyway
                pass
            self._timer = None
        if self._pusher is not None:
            self._pusher.stop()
            self._pusher = None
        if self._server is not None:
            self._server.stop()
        ControlSurface.disconnect(self)
