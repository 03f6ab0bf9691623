# Live.DeviceParameter: a named value between min and max. Setting a value outside the range
# raises, as Live does; quantized parameters hold whole steps.
from . import _listeners
from ._base import LomObject


class DeviceParameter(LomObject):
    _NOTIFIES = {"_value": ("value",)}
    _switches = None  # the device this parameter switches on and off ("Device On"), if any

    def __init__(self, name, value, min=0.0, max=1.0, is_quantized=False, display=None):
        self._name = name
        self._min = float(min)
        self._max = float(max)
        self._quantized = bool(is_quantized)
        self._value = float(value)
        # How Live shows a value as text; by default the number with two decimals.
        self._display = display or (lambda v: "%.2f" % v)
        self._on_change = None  # set by owners that react to a change (racks, devices)

    @property
    def name(self):
        return self._name

    @property
    def original_name(self):
        return self._name

    @property
    def min(self):
        return self._min

    @property
    def max(self):
        return self._max

    @property
    def is_quantized(self):
        return self._quantized

    @property
    def is_enabled(self):
        return True

    @property
    def value(self):
        return self._value

    @value.setter
    def value(self, v):
        v = float(v)
        if v < self._min or v > self._max or v != v:
            raise RuntimeError("Invalid value")
        if self._quantized:
            v = float(round(v))
        self._value = v
        if self._on_change is not None:
            self._on_change(self)

    def _state_changed(self, member, old):
        LomObject._state_changed(self, member, old)
        if member == "_value" and self._switches is not None:
            _listeners.notify(self._switches, "is_active")

    def str_for_value(self, v):
        return self._display(float(v))

    def __str__(self):
        return self._display(self._value)
