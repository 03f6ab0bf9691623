# Live.AutomationEnvelope: a clip's envelope for one parameter, breakpoints in clip time joined
# by straight lines. insert_step writes a flat step (a single breakpoint when its duration is
# 0); value_at_time reads the line, holding the first and last values beyond the breakpoints.
import bisect

from ._base import LomObject


class AutomationEnvelope(LomObject):
    def __init__(self, parameter):
        self._parameter = parameter
        self._times = []
        self._values = []

    def _put(self, time, value):
        at = bisect.bisect_left(self._times, time)
        if at < len(self._times) and self._times[at] == time:
            self._values[at] = value
            return
        self._times.insert(at, time)
        self._values.insert(at, value)

    def insert_step(self, time, duration, value):
        time, duration, value = float(time), float(duration), float(value)
        p = self._parameter
        if time < 0.0 or duration < 0.0:
            raise ValueError("Invalid step time")
        if not p.min <= value <= p.max:
            raise ValueError("Value out of the parameter's range")
        # The step replaces the breakpoints it covers.
        lo = bisect.bisect_left(self._times, time)
        hi = bisect.bisect_right(self._times, time + duration)
        del self._times[lo:hi]
        del self._values[lo:hi]
        self._put(time, value)
        if duration > 0.0:
            self._put(time + duration, value)

    def value_at_time(self, time):
        times, values = self._times, self._values
        if not times:
            return self._parameter.value
        if time <= times[0]:
            return values[0]
        if time >= times[-1]:
            return values[-1]
        i = bisect.bisect_right(times, time) - 1
        f = (time - times[i]) / (times[i + 1] - times[i])
        return values[i] + (values[i + 1] - values[i]) * f
