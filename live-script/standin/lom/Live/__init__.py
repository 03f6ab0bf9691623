# A stand-in for the `Live` module that Live gives its control scripts: the object model of a
# Live set (Song, Track, ClipSlot, Clip, Device, DeviceParameter, Scene, MixerDevice, envelopes)
# and of Live itself (Application, Browser, Base's Timer), written
# from Live's public object model documentation, with the rules a script meets: index ranges,
# value ranges, what raises, and that it may only be touched on Live's main thread.
from . import (Application, AutomationEnvelope, Base, Browser, Clip, ClipSlot, Device, DeviceParameter,  # noqa: F401
               MixerDevice, RackDevice, Scene, Song, Track)
