# Live.Device: a device in a track's chain. parameters[0] is always "Device On"; is_active
# follows it (and its listeners are called when it moves). Racks (chains, macros, variations,
# drum pads) are in RackDevice.
from ._base import LomObject, Named


class DeviceType(object):
    undefined = 0
    instrument = 1
    audio_effect = 2
    midi_effect = 4


class Device(Named, LomObject):
    _LISTEN_ONLY = ("is_active",)

    def __init__(self, name, class_name, type, parameters):
        self._name = name
        self._class_name = class_name
        self._type = type
        self._parameters = list(parameters)
        if self._parameters:
            self._parameters[0]._switches = self

    @property
    def class_name(self):
        return self._class_name

    @property
    def type(self):
        return self._type

    @property
    def parameters(self):
        return tuple(self._parameters)

    @property
    def is_active(self):
        return not self._parameters or self._parameters[0].value > 0.5

    @property
    def can_have_chains(self):
        return False

    @property
    def can_have_drum_pads(self):
        return False
