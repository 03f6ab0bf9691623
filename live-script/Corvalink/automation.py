# Clip envelopes (automation) and the automation switches of the transport bar. An envelope is
# written as evenly spaced breakpoints over the clip, joined by straight lines, and read back
# resampled to the number of steps asked.
from . import limits, lookups
from .errors import CommandError

_AUTOMATION_ACTIONS = ("arm_toggle", "arm_on", "arm_off", "re_enable", "status")


def _target(track, p):
    """(name shown, parameter) of "target": "volume", "pan", "send" ("send_index", else
    "parameter_index") or "device"/"parameter" ("device_index" and "parameter_index")."""
    target = p.text("target", "volume")
    mixer = track.mixer_device
    if target == "volume":
        return "Track Volume", mixer.volume
    if target == "pan":
        return "Track Panning", mixer.panning
    if target == "send":
        send = p.integer("send_index", p.integer("parameter_index", 0))
        param = lookups.checked(mixer.sends, send, "Send")
        return "Send " + chr(ord("A") + send), param
    if target in ("device", "parameter"):
        dev = lookups.checked(track.devices, p.integer("device_index", 0), "Device")
        param = lookups.parameter(dev, p.integer("parameter_index", 0))
        return param.name, param
    raise CommandError("Unknown automation target: " + target)


def _clip_and_target(song, p):
    t, c = p.integer("track_index", 0), p.integer("clip_index", 0)
    clip = lookups.clip(song, t, c)
    name, param = _target(song.tracks[t], p)
    return clip, name, param


def get_clip_envelope(song, p):
    clip, name, param = _clip_and_target(song, p)
    steps = p.integer("steps", 64)
    if steps < limits.MIN_ENVELOPE_STEPS or steps > limits.MAX_ENVELOPE_STEPS:
        raise CommandError("steps must be between 2 and 1024")
    envelope = clip.automation_envelope(param)
    length = clip.length
    if envelope is None:
        values = [param.value] * steps
    else:
        values = [envelope.value_at_time(length * s / (steps - 1)) for s in range(steps)]
    return {"target": p.text("target", "volume"), "name": name, "has_envelope": envelope is not None,
            "values": values, "steps": steps, "min": param.min, "max": param.max, "length": length,
            "current_value": param.value}


def _breakpoints(p, param):
    """The "values", each clamped to the parameter's range; refused unless 2 to the cap of numbers."""
    values = p.raw("values")
    bad = "values must be an array of 2 to 4096 numbers"
    if not isinstance(values, list) or not limits.MIN_ENVELOPE_STEPS <= len(values) <= limits.MAX_ENVELOPE_POINTS:
        raise CommandError(bad)
    if any(isinstance(v, bool) or not isinstance(v, (int, float)) for v in values):
        raise CommandError(bad)
    return [min(max(float(v), param.min), param.max) for v in values]


def set_clip_envelope(song, p):
    """"clear" removes the envelope; otherwise "values" replace it."""
    clip, _, param = _clip_and_target(song, p)
    envelope = clip.automation_envelope(param)
    if p.flag("clear", False):
        if envelope is not None:
            clip.clear_envelope(param)
        return {"has_envelope": False, "cleared": envelope is not None}
    points = _breakpoints(p, param)
    if envelope is not None:
        clip.clear_envelope(param)
    envelope = clip.create_automation_envelope(param)
    span = clip.length / (len(points) - 1)
    for i, v in enumerate(points):
        envelope.insert_step(i * span, 0.0, v)  # a zero-length step is a single breakpoint
    return {"has_envelope": True, "points": len(points)}


def automation_transport(song, p):
    """The automation arm switch and "re-enable automation"; "status" only reads them."""
    action = p.text("action", "status")
    if action not in _AUTOMATION_ACTIONS:
        raise CommandError("Unknown automation action: " + action)
    if action == "arm_toggle":
        song.session_automation_record = not song.session_automation_record
    elif action in ("arm_on", "arm_off"):
        song.session_automation_record = action == "arm_on"
    elif action == "re_enable" and song.re_enable_automation_enabled:
        song.re_enable_automation()
    return {"automation_arm": song.session_automation_record,
            "re_enable_automation_enabled": song.re_enable_automation_enabled}


COMMANDS = {
    "get_clip_envelope": get_clip_envelope,
    "set_clip_envelope": set_clip_envelope,
    "automation_transport": automation_transport,
}
