# The devices the stand-in sets are built from: Live's stock devices and the Max for Live
# devices the bridge marks, each with its parameters after "Device On" (name, min, max, value,
# quantized). The same definitions as the simulator's, so both serve the same set.
from Live.Device import Device, DeviceType
from Live.DeviceParameter import DeviceParameter
from Live.RackDevice import RackDevice

_MACROS = [("Macro %d" % i, 0, 127, v, False) for i, v in zip(range(1, 9), (0, 0, 64, 0, 0, 0, 0, 127))]

_I, _A, _M = DeviceType.instrument, DeviceType.audio_effect, DeviceType.midi_effect

# name: (class_name, type, rack kind (None, "rack", "drum"), parameters)
_CATALOGUE = {
    "Drum Rack": ("DrumGroupDevice", _I, "drum", _MACROS),
    "Instrument Rack": ("InstrumentGroupDevice", _I, "rack", _MACROS),
    "Audio Effect Rack": ("AudioEffectGroupDevice", _A, "rack", _MACROS),
    "Operator": ("Operator", _I, None, [
        ("Filter Freq", 0, 1, 0.8, False), ("Filter Res", 0, 1, 0.2, False), ("Osc-A Level", 0, 1, 1, False),
        ("Osc-B Level", 0, 1, 0, False), ("Tone", 0, 1, 0.7, False), ("Transpose", -48, 48, 0, True),
        ("Volume", 0, 1, 0.85, False)]),
    "Analog": ("UltraAnalog", _I, None, [
        ("F1 Freq", 0, 1, 0.6, False), ("F1 Resonance", 0, 1, 0.3, False), ("OSC1 Level", 0, 1, 1, False),
        ("OSC2 Level", 0, 1, 0.5, False), ("Volume", 0, 1, 0.7, False)]),
    "Wavetable": ("InstrumentVector", _I, None, [
        ("Osc 1 Pos", 0, 1, 0.25, False), ("Osc 2 Pos", 0, 1, 0.5, False), ("Filter 1 Freq", 0, 1, 0.7, False),
        ("Filter 1 Res", 0, 1, 0.2, False), ("Amp Attack", 0, 1, 0.05, False), ("Amp Release", 0, 1, 0.4, False),
        ("Volume", 0, 1, 0.75, False)]),
    "Simpler": ("OriginalSimpler", _I, None, [
        ("Snap", 0, 1, 0, True), ("Transpose", -48, 48, 0, True), ("Filter Freq", 0, 1, 1, False),
        ("Filter Res", 0, 1, 0, False), ("Ve Attack", 0, 1, 0, False), ("Ve Release", 0, 1, 0.3, False),
        ("Volume", 0, 1, 0.85, False)]),
    "Drift": ("Drift", _I, None, [
        ("Osc 1 Shape", 0, 1, 0.5, False), ("Filter Freq", 0, 1, 0.65, False), ("Drift", 0, 1, 0.3, False),
        ("Volume", 0, 1, 0.8, False)]),
    "EQ Eight": ("Eq8", _A, None, [
        ("1 Filter On A", 0, 1, 1, True), ("1 Frequency A", 0, 1, 0.1, False), ("1 Gain A", -15, 15, 0, False),
        ("4 Frequency A", 0, 1, 0.55, False), ("4 Gain A", -15, 15, 0, False), ("8 Frequency A", 0, 1, 0.9, False),
        ("8 Gain A", -15, 15, 0, False), ("Output Gain", -12, 12, 0, False), ("Scale", -2, 2, 1, False)]),
    "Compressor": ("Compressor2", _A, None, [
        ("Threshold", 0, 1, 0.85, False), ("Ratio", 0, 1, 0.75, False), ("Attack", 0, 1, 0.2, False),
        ("Release", 0, 1, 0.4, False), ("Output Gain", -36, 36, 0, False), ("Dry/Wet", 0, 1, 1, False)]),
    "Glue Compressor": ("GlueCompressor", _A, None, [
        ("Threshold", -40, 0, -10, False), ("Ratio", 0, 2, 0, True), ("Attack", 0, 6, 2, True),
        ("Release", 0, 6, 3, True), ("Makeup", 0, 20, 2, False), ("Dry/Wet", 0, 1, 1, False)]),
    "Reverb": ("Reverb", _A, None, [
        ("Predelay", 0, 1, 0.2, False), ("Decay Time", 0, 1, 0.55, False), ("Room Size", 0, 1, 0.6, False),
        ("Diffusion", 0, 1, 0.8, False), ("Dry/Wet", 0, 1, 1, False)]),
    "Delay": ("Delay", _A, None, [
        ("L Sync", 0, 1, 1, True), ("L 16th", 0, 7, 2, True), ("R 16th", 0, 7, 3, True),
        ("Feedback", 0, 1, 0.45, False), ("Filter Freq", 0, 1, 0.6, False), ("Dry/Wet", 0, 1, 1, False)]),
    "Auto Filter": ("AutoFilter", _A, None, [
        ("Filter Type", 0, 4, 0, True), ("Frequency", 0, 1, 0.7, False), ("Resonance", 0, 1, 0.3, False),
        ("LFO Amount", 0, 1, 0, False), ("Dry/Wet", 0, 1, 1, False)]),
    "Saturator": ("Saturator", _A, None, [
        ("Drive", -36, 36, 6, False), ("Type", 0, 6, 1, True), ("Output", -36, 0, -3, False),
        ("Dry/Wet", 0, 1, 1, False)]),
    "Chorus-Ensemble": ("Chorus2", _A, None, [
        ("Rate", 0, 1, 0.3, False), ("Amount", 0, 1, 0.5, False), ("Feedback", 0, 1, 0, False),
        ("Dry/Wet", 0, 1, 0.5, False)]),
    "Utility": ("StereoGain", _A, None, [
        ("Gain", -1, 1, 0, False), ("Stereo Width", 0, 4, 1, False), ("Mono", 0, 1, 0, True),
        ("Balance", -1, 1, 0, False)]),
    "Limiter": ("Limiter", _A, None, [
        ("Gain", -12, 12, 0, False), ("Ceiling", -12, 0, -0.3, False), ("Release", 0, 1, 0.3, False)]),
    "Arpeggiator": ("MidiArpeggiator", _M, None, [
        ("Style", 0, 17, 0, True), ("Synced Rate", 0, 15, 4, True), ("Gate", 0, 1, 0.5, False),
        ("Steps", 0, 8, 0, True)]),
    "Chord": ("MidiChord", _M, None, [
        ("Shift1", -36, 36, 4, True), ("Shift2", -36, 36, 7, True), ("Velocity1", 0, 1, 1, False)]),
    "Tessarune-LOM-Smooth": ("MxDeviceAudioEffect", _A, None, [("Smoothing", 0, 1, 0.2, False)]),
}

# Max for Live devices known by the start of their name (or anywhere in it, for the dynamic EQ).
_MARKED = (
    ("Vestra-A", ("MxDeviceAudioEffect", _A, None, [
        ("Input Gain", -24, 24, 0, False), ("Low", -15, 15, 0, False), ("Mid", -15, 15, 0, False),
        ("High", -15, 15, 0, False), ("Width", 0, 2, 1, False), ("Output", -24, 24, 0, False)])),
    ("Vestra-B", ("MxDeviceAudioEffect", _A, None, [
        ("Glue", 0, 1, 0.3, False), ("Punch", 0, 1, 0.5, False), ("Width", 0, 2, 1, False),
        ("Ceiling", -6, 0, -0.3, False), ("Loudness", -20, 0, -9, False)])),
    ("Vestra-Z", ("MxDeviceAudioEffect", _A, None, [
        ("Band 1 Freq", 20, 20000, 200, False), ("Band 1 Threshold", -60, 0, -24, False),
        ("Band 2 Freq", 20, 20000, 2500, False), ("Band 2 Threshold", -60, 0, -18, False),
        ("Band 3 Freq", 20, 20000, 8000, False), ("Band 3 Threshold", -60, 0, -20, False),
        ("Mix", 0, 1, 1, False)])),
)

# Any other name: a generic Max for Live effect.
_GENERIC = ("MxDeviceAudioEffect", _A, None, [
    ("Amount", 0, 1, 0.5, False), ("Tone", 0, 1, 0.5, False), ("Time", 0, 1, 0.25, False), ("Mix", 0, 1, 1, False)])


def _definition(name):
    if name in _CATALOGUE:
        return _CATALOGUE[name]
    for prefix, definition in _MARKED:
        if name.startswith(prefix) or prefix in name:
            return definition
    return _GENERIC


def make_device(name, on=True):
    class_name, kind, rack, params = _definition(name)
    parameters = [DeviceParameter("Device On", 1.0 if on else 0.0, 0.0, 1.0, True)]
    parameters += [DeviceParameter(n, v, lo, hi, q) for n, lo, hi, v, q in params]
    if rack is None:
        return Device(name, class_name, kind, parameters)
    return RackDevice(name, class_name, kind, parameters, drum=rack == "drum")
