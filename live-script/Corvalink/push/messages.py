# Live's state as the members of pushed messages, with the names and values of the bridge's
# snapshot (views.py); read at the tick, never from a listener.
from .. import limits
from ..lookups import index_of
from ..views import volume_to_db

# A level's text by its value in thousandths: the meters are written this way at 20 a second for
# every track, so the text is looked up rather than formatted each time.
_LEVEL_SCALE = 10 ** limits.METER_DECIMALS
_LEVEL_TEXT = tuple(repr(i / float(_LEVEL_SCALE)).encode("ascii") for i in range(_LEVEL_SCALE + 1))
STRUCTURE_ORDER = ("tracks", "scenes", "devices")


def song_state(song):
    return {"is_playing": song.is_playing, "tempo": song.tempo, "current_song_time": song.current_song_time,
            "loop": song.loop, "loop_start": song.loop_start, "loop_length": song.loop_length,
            "metronome": song.metronome, "record_mode": song.record_mode}


def selection(song):
    view = song.view
    return {"selected_track": index_of(song.tracks, view.selected_track),
            "selected_scene": index_of(song.scenes, view.selected_scene)}


def structure(words):
    return {"what": [w for w in STRUCTURE_ORDER if w in words]}


def slot_state(track_index, scene_index, slot):
    """The whole state of one slot; the clip's name and colour only when it holds one."""
    j = {"track": track_index, "scene": scene_index, "has_clip": slot.has_clip}
    if not j["has_clip"]:
        j.update({"is_playing": False, "is_triggered": slot.is_triggered, "is_recording": slot.is_recording})
        return j
    clip = slot.clip
    j.update({"is_playing": clip.is_playing, "is_triggered": slot.is_triggered or clip.is_triggered,
              "is_recording": clip.is_recording, "name": clip.name[:limits.MAX_PUSHED_NAME], "color": clip.color})
    return j


def mixer_track(track, index, fields):
    """The mixer members of `track` named in fields ("volume", "panning", "sends", "mute"...)."""
    j = {"index": index}
    mixer = track.mixer_device
    if "volume" in fields:
        volume = mixer.volume
        value = volume.value
        j.update({"volume": value, "volume_db": volume_to_db(value), "volume_str": volume.str_for_value(value)})
    if "panning" in fields:
        j["panning"] = mixer.panning.value
    if "sends" in fields:
        j["sends"] = [send.value for send in mixer.sends]
    if "mute" in fields:
        j["mute"] = track.mute
    if "solo" in fields:
        j["solo"] = track.solo
    if "arm" in fields and track.can_be_armed:
        j["arm"] = track.arm
    return j


def master_mixer(song):
    mixer = song.master_track.mixer_device
    return {"volume": mixer.volume.value, "panning": mixer.panning.value}


def level(value):
    """A meter reading as a number in 0..1 (anything else Live might give reads as silence)."""
    value = float(value)
    if not value > 0.0:  # NaN too
        return 0.0
    return value if value < 1.0 else 1.0


def level_text(value):
    """level(value) rounded to METER_DECIMALS, as JSON."""
    return _LEVEL_TEXT[int(value * _LEVEL_SCALE + 0.5)]


def meter_pair(track):
    """(left, right) levels of a track, read now. A track with MIDI output (a MIDI track with no
    instrument) has no stereo meters: Live raises on reading them, so it reads as silence."""
    if not track.has_audio_output:
        return 0.0, 0.0
    return level(track.output_meter_left), level(track.output_meter_right)


def pair_text(left, right):
    return b"[" + level_text(left) + b"," + level_text(right) + b"]"
