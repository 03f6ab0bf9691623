# Reads a command's params the way the bridge sends them: lenient about number kinds, strict
# about types that can never mean a number, with a message naming the param.
import math

from .errors import CommandError

_INT32_MIN = -(2 ** 31)
_INT32_MAX = 2 ** 31 - 1


def _bad(key, kind):
    raise CommandError("Parameter %s must be %s" % (key, kind))


class Params(object):
    def __init__(self, params):
        self._p = params if isinstance(params, dict) else {}

    def has(self, key):
        return self._p.get(key) is not None

    def raw(self, key):
        return self._p.get(key)

    def all(self):
        return self._p

    def integer(self, key, default):
        """An integer, a float (truncated) or a boolean; missing or null gives `default`."""
        v = self._p.get(key)
        if v is None:
            return default
        if isinstance(v, bool):
            return int(v)
        if isinstance(v, float):
            if not math.isfinite(v):
                _bad(key, "an integer")
            v = int(math.trunc(v))
        elif not isinstance(v, int):
            _bad(key, "an integer")
        if v < _INT32_MIN or v > _INT32_MAX:
            _bad(key, "a 32-bit integer")
        return v

    def number(self, key, default):
        """An integer or a float; a boolean is not a number."""
        v = self._p.get(key)
        if v is None:
            return default
        if isinstance(v, bool) or not isinstance(v, (int, float)):
            _bad(key, "a number")
        v = float(v)
        if not math.isfinite(v):
            _bad(key, "a finite number")
        return v

    def flag(self, key, default):
        """A boolean or an integer (non-zero is true)."""
        v = self._p.get(key)
        if v is None:
            return default
        if not isinstance(v, (bool, int)):
            _bad(key, "a boolean")
        return bool(v)

    def text(self, key, default):
        v = self._p.get(key)
        if v is None:
            return default
        if not isinstance(v, str):
            _bad(key, "a string")
        return v
