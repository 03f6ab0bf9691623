# An audio clip's controls as the bridge sends them (name, gain, pitch_coarse, pitch_fine,
# warping, warp_mode by name, looping, loop_start, loop_end, muted, color_index): every member
# is read and checked first, so a bad one leaves the clip untouched.
from . import limits
from .errors import CommandError

MAX_PITCH_SHIFT = 48     # semitones either way
MAX_FINE_SHIFT = 50.0    # cents either way
# The warp modes a client may name, and Live's index of each.
WARP_MODES = {"beats": 0, "tones": 1, "texture": 2, "repitch": 3, "complex": 4, "complex_pro": 6}


def apply_audio_settings(clip, p):
    if not clip.is_audio_clip:
        raise CommandError("Clip is not an audio clip")
    name = p.text("name", clip.name)
    gain = p.number("gain", clip.gain)
    coarse = p.integer("pitch_coarse", clip.pitch_coarse)
    fine = p.number("pitch_fine", clip.pitch_fine)
    warping = p.flag("warping", clip.warping)
    current_mode = [k for k, v in WARP_MODES.items() if v == clip.warp_mode]
    warp_mode = p.text("warp_mode", current_mode[0] if current_mode else "beats")
    looping = p.flag("looping", clip.looping)
    loop_start = p.number("loop_start", clip.loop_start)
    loop_end = p.number("loop_end", clip.loop_end)
    muted = p.flag("muted", clip.muted)
    color = p.integer("color_index", clip.color_index)
    if gain < 0.0 or gain > 1.0:
        raise CommandError("Gain must be between 0 and 1")
    if abs(coarse) > MAX_PITCH_SHIFT:
        raise CommandError("pitch_coarse must be between -48 and 48")
    if abs(fine) > MAX_FINE_SHIFT:
        raise CommandError("pitch_fine must be between -50 and 50")
    if not loop_end > loop_start or loop_start < 0.0:
        raise CommandError("Loop end must be after loop start")
    if color < 0 or color >= limits.PALETTE_SIZE:
        raise CommandError("Color index %d out of range" % color)
    if warp_mode not in WARP_MODES:
        raise CommandError("Unknown warp mode: " + warp_mode)
    clip.name = name
    clip.gain = gain
    clip.pitch_coarse = coarse
    clip.pitch_fine = fine
    clip.warping = warping
    clip.warp_mode = WARP_MODES[warp_mode]
    clip.looping = looping
    # Live refuses a start at or past the current end: move the end first when the loop moves right.
    if loop_start >= clip.loop_end:
        clip.loop_end = loop_end
        clip.loop_start = loop_start
    else:
        clip.loop_start = loop_start
        clip.loop_end = loop_end
    clip.muted = muted
    clip.color_index = color
