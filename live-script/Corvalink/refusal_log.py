# The command channel's refusals in Live's log: each reason goes in when it first comes, then at
# most once per REFUSAL_LOG_SECONDS with how many of it came in between, so that a process
# knocking in a loop cannot fill Live's log.
import time

from . import limits


class RefusalLog(object):
    def __init__(self, log, clock=time.monotonic):
        self._log = log
        self._clock = clock
        self._last = {}  # reason -> [when it was last logged, how many came since]

    def __call__(self, reason):
        now = self._clock()
        seen = self._last.get(reason)
        if seen is not None and now - seen[0] < limits.REFUSAL_LOG_SECONDS:
            seen[1] += 1
            return
        since = seen[1] if seen is not None else 0
        self._log(reason if not since else "%s (%d more since it was last logged)" % (reason, since))
        self._last[reason] = [now, 0]
