# Live.MixerDevice: a track's volume, panning, sends (one per return track) and activator.
from ._base import LomObject
from .DeviceParameter import DeviceParameter

# Fader position of 0 dB and the slope of the dB readout around it, as the set's display shows.
UNITY_VOLUME = 0.85
DB_PER_UNIT = 40.0
SILENT_VOLUME = 0.0001


def volume_text(v):
    if v <= SILENT_VOLUME:
        return "-inf dB"
    return "%.1f dB" % ((v - UNITY_VOLUME) * DB_PER_UNIT)


class MixerDevice(LomObject):
    _NOTIFIES = {"_sends": ("sends",)}

    def __init__(self, volume=UNITY_VOLUME, panning=0.0, sends=()):
        self._volume = DeviceParameter("Track Volume", volume, 0.0, 1.0, display=volume_text)
        self._panning = DeviceParameter("Track Panning", panning, -1.0, 1.0)
        self._sends = [self.make_send(i, v) for i, v in enumerate(sends)]
        self._activator = DeviceParameter("Track Activator", 1.0, 0.0, 1.0, True)

    @staticmethod
    def make_send(index, value=0.0):
        return DeviceParameter(chr(ord("A") + index) + "-Send", value, 0.0, 1.0)

    @property
    def volume(self):
        return self._volume

    @property
    def panning(self):
        return self._panning

    @property
    def sends(self):
        return tuple(self._sends)

    @property
    def track_activator(self):
        return self._activator
