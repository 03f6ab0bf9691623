# Keeps an error out of Live's thread at a tick: Live stops the fast timer for good when its
# callback raises. Each kind of error (its type and the line that raised it) goes to the log once,
# with its traceback; the tick is given up and the next one runs as usual.
import traceback

from . import limits


class TickGuard(object):
    def __init__(self, log):
        self._log = log
        self._logged = set()  # (type name, file, line) of the errors already in the log

    def run(self, fn):
        """fn(); an error it raises is logged (once per kind) instead of raised."""
        try:
            fn()
        except Exception as e:
            self._note(e)

    def _note(self, error):
        frames = traceback.extract_tb(error.__traceback__)
        where = (frames[-1].filename, frames[-1].lineno) if frames else ("", 0)
        kind = (type(error).__name__,) + where
        if kind in self._logged or len(self._logged) >= limits.MAX_LOGGED_TICK_ERRORS:
            return
        self._logged.add(kind)
        self._log("a tick failed (%s: %s); the script carries on, and logs this error once\n%s"
                  % (type(error).__name__, error, "".join(traceback.format_exception(
                      type(error), error, error.__traceback__))))
