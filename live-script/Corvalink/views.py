# Live's objects as the JSON the bridge reads: session, track, device, clip slot and clip.
# Member names are those of the protocol ("track_count", "clip_slots", "parameters" …).
import math

from . import limits
from .lookups import index_of

_DEVICE_TYPES = {1: "instrument", 2: "audio_effect", 4: "midi_effect"}
_WARP_MODES = ("beats", "tones", "texture", "repitch", "complex", "rex", "complex_pro")


# The dB estimate of a fader position (limits.py has the curve).
def volume_to_db(volume):
    if volume <= limits.SILENT_VOLUME:
        return limits.SILENT_DB
    x = (volume - limits.UNITY_VOLUME) * limits.DB_PER_VOLUME_UNIT * 10.0
    # Halves round away from zero, as the bridge's own estimate does.
    return math.copysign(math.floor(abs(x) + 0.5), x) / 10.0 + 0.0


def track_type(t):
    if t.is_foldable:
        return "group"
    if t.has_midi_input:
        return "midi"
    return "audio"


def sends_json(song, t):
    returns = song.return_tracks
    out = []
    for i, send in enumerate(t.mixer_device.sends):
        out.append({"index": i, "name": returns[i].name if i < len(returns) else "", "value": send.value})
    return out


def mixer_summary(song, t, index):
    volume = t.mixer_device.volume.value
    return {"index": index, "name": t.name, "volume": volume, "volume_db": volume_to_db(volume),
            "panning": t.mixer_device.panning.value, "mute": t.mute, "solo": t.solo, "color": t.color,
            "color_index": t.color_index, "sends": sends_json(song, t)}


def scene_list(song):
    return [{"index": i, "name": s.name, "color": s.color, "color_index": s.color_index}
            for i, s in enumerate(song.scenes)]


def transport_state(song):
    return {"is_playing": song.is_playing, "current_song_time": song.current_song_time, "tempo": song.tempo}


def session_info(song):
    view = song.view
    returns = song.return_tracks
    return {
        "set_name": getattr(song, "name", ""),
        "tempo": song.tempo,
        "is_playing": song.is_playing,
        "current_song_time": song.current_song_time,
        "track_count": len(song.tracks),
        "return_track_count": len(returns),
        "scene_count": len(song.scenes),
        "signature_numerator": song.signature_numerator,
        "signature_denominator": song.signature_denominator,
        "metronome": song.metronome,
        "record_mode": song.record_mode,
        "loop": song.loop,
        "loop_start": song.loop_start,
        "loop_length": song.loop_length,
        "song_length": song.song_length,
        "selected_track": index_of(song.tracks, view.selected_track),
        "selected_scene": index_of(song.scenes, view.selected_scene),
        "can_undo": song.can_undo,
        "can_redo": song.can_redo,
        "master_volume": song.master_track.mixer_device.volume.value,
        "master_panning": song.master_track.mixer_device.panning.value,
        "return_tracks": [mixer_summary(song, r, i) for i, r in enumerate(returns)],
        "scenes": scene_list(song),
    }


def pads_json(dev):
    # Live lists all 128 pads; the ones that hold a chain or carry a name are the ones shown.
    pads = []
    for pad in dev.drum_pads[:limits.MAX_DRUM_PADS]:
        empty = len(pad.chains) == 0
        if empty and not pad.name:
            continue
        pads.append({"note": pad.note, "name": pad.name, "is_empty": empty})
    return pads


def device_summary(dev, index):
    j = {"index": index, "name": dev.name, "class_name": dev.class_name,
         "type": _DEVICE_TYPES.get(int(dev.type), "audio_effect"), "is_active": dev.is_active,
         "can_have_chains": dev.can_have_chains, "can_have_drum_pads": dev.can_have_drum_pads,
         "parameter_count": len(dev.parameters)}
    if dev.can_have_chains and hasattr(dev, "variation_count"):
        j["variation_count"] = dev.variation_count
        j["selected_variation_index"] = dev.selected_variation_index
    if dev.can_have_drum_pads:
        j["drum_pads"] = pads_json(dev)
    return j


def parameter_json(p, index):
    return {"index": index, "name": p.name, "value": p.value, "min": p.min, "max": p.max,
            "is_quantized": p.is_quantized}


def device_parameters(t, track_index, dev, device_index):
    params = dev.parameters
    j = device_summary(dev, device_index)
    j.update({"track_index": track_index, "track_name": t.name, "device_index": device_index,
              "device_name": dev.name,
              "parameters": [parameter_json(p, i) for i, p in enumerate(params[:limits.MAX_PARAMETERS])]})
    if len(params) > limits.MAX_PARAMETERS:
        j["parameters_truncated"] = True
    return j


def clip_slot_info(t, index):
    s = t.clip_slots[index]
    j = {"index": index, "has_clip": s.has_clip, "has_stop_button": s.has_stop_button,
         "is_playing": s.has_clip and s.is_playing, "is_triggered": s.is_triggered,
         "is_recording": s.is_recording}
    if not s.has_clip:
        return j
    c = s.clip
    j.update({"name": c.name, "length": c.length, "color": c.color, "color_index": c.color_index,
              "is_midi_clip": c.is_midi_clip, "is_audio_clip": c.is_audio_clip, "muted": c.muted})
    return j


def track_info(song, t, index):
    volume = t.mixer_device.volume.value
    group = t.group_track if t.is_grouped else None
    j = {
        "index": index,
        "name": t.name,
        "type": track_type(t),
        "is_midi_track": t.has_midi_input,
        "is_audio_track": t.has_audio_input,
        "volume": volume,
        "volume_db": volume_to_db(volume),
        "volume_str": str(t.mixer_device.volume),
        "panning": t.mixer_device.panning.value,
        "sends": sends_json(song, t),
        "mute": t.mute,
        "solo": t.solo,
        # Live raises when arm or fold_state is read on a track that has none.
        "arm": t.arm if t.can_be_armed else False,
        "can_be_armed": t.can_be_armed,
        "color": t.color,
        "color_index": t.color_index,
        "is_group": t.is_foldable,
        "fold_state": t.fold_state if t.is_foldable else False,
        "is_grouped": t.is_grouped,
        "is_selected": song.view.selected_track is t,
        "playing_slot_index": t.playing_slot_index if t.playing_slot_index >= 0 else -1,
        "back_to_arranger": bool(getattr(t, "back_to_arranger", False)),
        "devices": [device_summary(d, i) for i, d in enumerate(t.devices)],
        "clip_slots": [clip_slot_info(t, i) for i in range(len(t.clip_slots))],
    }
    if group is not None:
        j["group_track_index"] = index_of(song.tracks, group)
    return j


def read_notes(c):
    """The clip's notes, earliest first (then lowest), at most MAX_NOTES of them."""
    notes = sorted(c.get_notes_extended(0, limits.MIDI_NOTES, 0.0, limits.MAX_SONG_TIME),
                   key=lambda n: (n.start_time, n.pitch))
    return [{"pitch": n.pitch, "start_time": n.start_time, "duration": n.duration,
             "velocity": int(round(n.velocity)), "mute": bool(n.mute)} for n in notes[:limits.MAX_NOTES]]


def _automatable(t):
    """(key, parameter) of every control a clip envelope of track t can drive: "volume", "pan",
    "send:<i>" and "device:<d>:<i>", the keys get_clip_envelope and set_clip_envelope name."""
    mixer = t.mixer_device
    yield "volume", mixer.volume
    yield "pan", mixer.panning
    for i, send in enumerate(mixer.sends):
        yield "send:%d" % i, send
    for d, dev in enumerate(t.devices):
        for i, param in enumerate(dev.parameters[:limits.MAX_PARAMETERS]):
            yield "device:%d:%d" % (d, i), param


def envelope_keys(c, t):
    """The controls the clip has an envelope for, by key, in text order."""
    return sorted(key for key, param in _automatable(t) if c.automation_envelope(param) is not None)


def clip_detail(c, t, track_index, clip_index):
    """The clip's members, with the envelopes it holds for controls of its track t."""
    j = {"track_index": track_index, "clip_index": clip_index, "name": c.name, "length": c.length,
         "color": c.color, "color_index": c.color_index, "muted": c.muted, "looping": c.looping,
         "loop_start": c.loop_start, "loop_end": c.loop_end, "is_midi_clip": c.is_midi_clip,
         "is_audio_clip": c.is_audio_clip, "notes": read_notes(c) if c.is_midi_clip else [],
         "envelopes": envelope_keys(c, t)}
    if c.is_midi_clip:
        return j
    mode = c.warp_mode
    j.update({"file_path": c.file_path, "gain": c.gain, "pitch_coarse": c.pitch_coarse,
              "pitch_fine": c.pitch_fine, "warping": c.warping,
              "warp_mode": _WARP_MODES[mode] if 0 <= mode < len(_WARP_MODES) else str(mode)})
    return j


def arrangement_clip_detail(c, t, track_index, clip_index):
    j = clip_detail(c, t, track_index, clip_index)
    j.update({"start_time": c.start_time, "end_time": c.end_time})
    return j
