// Device definitions: Live's stock devices used by the demo and the browser, the Max for Live
// devices the bridge marks specially, and the smooth device.
#include "sim/data/device_catalog.h"

#include <vector>

namespace corvalink::sim {

namespace {

// Turns a device name into a filled-in Device by looking it up in a fixed table. find_def scans
// the rows that catalogue returns and gives back a pointer to the first match, or null.
// is_known_device reports only whether a row was found, while make_device copies the row into a
// new Device and falls back to a generic definition when there is none. The rows are constant and
// shared by every call, so each Device gets its own parameter list to change.
struct ParamDef {
  const char* name;
  // The order here is min, max, value: {"Transpose", -48, 48, 0, true} runs from -48 to 48 and
  // starts at 0. Nothing checks the numbers, so a new row must keep its value inside its own
  // range.
  double min, max, value;
  // Every row that sets this has whole-number bounds and a whole starting value.
  bool quantized;
};

// One table row. Rows are written as positional initialisers with three adjacent bools, so adding
// or reordering a field silently shifts the meaning of every row.
struct DeviceDef {
  const char* name;        // exact name, or a prefix when `prefix` is set
  // Copied unchanged into the Device; it often differs from the name, as with "EQ Eight" and
  // "Eq8".
  const char* class_name;
  const char* type;
  bool is_rack;
  // Becomes has_drum_pads; of the three racks only "Drum Rack" sets it.
  bool drum;
  // Loosens the match in find_def, so that a name with extra text around the row's name still
  // finds this row.
  bool prefix;
  std::vector<ParamDef> params;  // after "Device On"
};

// Shared by the three rack rows, each of which takes its own copy. This vector is built during
// static initialisation, so catalogue must not be called from another source file's static
// initialiser, where it could run before these values exist.
const std::vector<ParamDef> kMacros = {
    {"Macro 1", 0, 127, 0, false}, {"Macro 2", 0, 127, 0, false}, {"Macro 3", 0, 127, 64, false},
    {"Macro 4", 0, 127, 0, false}, {"Macro 5", 0, 127, 0, false}, {"Macro 6", 0, 127, 0, false},
    {"Macro 7", 0, 127, 0, false}, {"Macro 8", 0, 127, 127, false}};

// The table is built on the first call and lives until the program exits, which is what lets
// find_def hand out pointers into it. Row order matters only when a name fits more than one row,
// because the earlier row wins.
const std::vector<DeviceDef>& catalogue() {
  static const std::vector<DeviceDef> defs = {
      {"Drum Rack", "DrumGroupDevice", "instrument", true, true, false, kMacros},
      {"Instrument Rack", "InstrumentGroupDevice", "instrument", true, false, false, kMacros},
      {"Audio Effect Rack", "AudioEffectGroupDevice", "audio_effect", true, false, false, kMacros},
      {"Operator", "Operator", "instrument", false, false, false,
       {{"Filter Freq", 0, 1, 0.8, false}, {"Filter Res", 0, 1, 0.2, false}, {"Osc-A Level", 0, 1, 1, false},
        {"Osc-B Level", 0, 1, 0, false}, {"Tone", 0, 1, 0.7, false}, {"Transpose", -48, 48, 0, true},
        {"Volume", 0, 1, 0.85, false}}},
      {"Analog", "UltraAnalog", "instrument", false, false, false,
       {{"F1 Freq", 0, 1, 0.6, false}, {"F1 Resonance", 0, 1, 0.3, false}, {"OSC1 Level", 0, 1, 1, false},
        {"OSC2 Level", 0, 1, 0.5, false}, {"Volume", 0, 1, 0.7, false}}},
      {"Wavetable", "InstrumentVector", "instrument", false, false, false,
       {{"Osc 1 Pos", 0, 1, 0.25, false}, {"Osc 2 Pos", 0, 1, 0.5, false}, {"Filter 1 Freq", 0, 1, 0.7, false},
        {"Filter 1 Res", 0, 1, 0.2, false}, {"Amp Attack", 0, 1, 0.05, false}, {"Amp Release", 0, 1, 0.4, false},
        {"Volume", 0, 1, 0.75, false}}},
      {"Simpler", "OriginalSimpler", "instrument", false, false, false,
       {{"Snap", 0, 1, 0, true}, {"Transpose", -48, 48, 0, true}, {"Filter Freq", 0, 1, 1, false},
        {"Filter Res", 0, 1, 0, false}, {"Ve Attack", 0, 1, 0, false}, {"Ve Release", 0, 1, 0.3, false},
        {"Volume", 0, 1, 0.85, false}}},
      {"Drift", "Drift", "instrument", false, false, false,
       {{"Osc 1 Shape", 0, 1, 0.5, false}, {"Filter Freq", 0, 1, 0.65, false}, {"Drift", 0, 1, 0.3, false},
        {"Volume", 0, 1, 0.8, false}}},
      {"EQ Eight", "Eq8", "audio_effect", false, false, false,
       {{"1 Filter On A", 0, 1, 1, true}, {"1 Frequency A", 0, 1, 0.1, false}, {"1 Gain A", -15, 15, 0, false},
        {"4 Frequency A", 0, 1, 0.55, false}, {"4 Gain A", -15, 15, 0, false}, {"8 Frequency A", 0, 1, 0.9, false},
        {"8 Gain A", -15, 15, 0, false}, {"Output Gain", -12, 12, 0, false}, {"Scale", -2, 2, 1, false}}},
      {"Compressor", "Compressor2", "audio_effect", false, false, false,
       {{"Threshold", 0, 1, 0.85, false}, {"Ratio", 0, 1, 0.75, false}, {"Attack", 0, 1, 0.2, false},
        {"Release", 0, 1, 0.4, false}, {"Output Gain", -36, 36, 0, false}, {"Dry/Wet", 0, 1, 1, false}}},
      {"Glue Compressor", "GlueCompressor", "audio_effect", false, false, false,
       {{"Threshold", -40, 0, -10, false}, {"Ratio", 0, 2, 0, true}, {"Attack", 0, 6, 2, true},
        {"Release", 0, 6, 3, true}, {"Makeup", 0, 20, 2, false}, {"Dry/Wet", 0, 1, 1, false}}},
      {"Reverb", "Reverb", "audio_effect", false, false, false,
       {{"Predelay", 0, 1, 0.2, false}, {"Decay Time", 0, 1, 0.55, false}, {"Room Size", 0, 1, 0.6, false},
        {"Diffusion", 0, 1, 0.8, false}, {"Dry/Wet", 0, 1, 1, false}}},
      {"Delay", "Delay", "audio_effect", false, false, false,
       {{"L Sync", 0, 1, 1, true}, {"L 16th", 0, 7, 2, true}, {"R 16th", 0, 7, 3, true},
        {"Feedback", 0, 1, 0.45, false}, {"Filter Freq", 0, 1, 0.6, false}, {"Dry/Wet", 0, 1, 1, false}}},
      {"Auto Filter", "AutoFilter", "audio_effect", false, false, false,
       {{"Filter Type", 0, 4, 0, true}, {"Frequency", 0, 1, 0.7, false}, {"Resonance", 0, 1, 0.3, false},
        {"LFO Amount", 0, 1, 0, false}, {"Dry/Wet", 0, 1, 1, false}}},
      {"Saturator", "Saturator", "audio_effect", false, false, false,
       {{"Drive", -36, 36, 6, false}, {"Type", 0, 6, 1, true}, {"Output", -36, 0, -3, false},
        {"Dry/Wet", 0, 1, 1, false}}},
      {"Chorus-Ensemble", "Chorus2", "audio_effect", false, false, false,
       {{"Rate", 0, 1, 0.3, false}, {"Amount", 0, 1, 0.5, false}, {"Feedback", 0, 1, 0, false},
        {"Dry/Wet", 0, 1, 0.5, false}}},
      {"Utility", "StereoGain", "audio_effect", false, false, false,
       {{"Gain", -1, 1, 0, false}, {"Stereo Width", 0, 4, 1, false}, {"Mono", 0, 1, 0, true},
        {"Balance", -1, 1, 0, false}}},
      {"Limiter", "Limiter", "audio_effect", false, false, false,
       {{"Gain", -12, 12, 0, false}, {"Ceiling", -12, 0, -0.3, false}, {"Release", 0, 1, 0.3, false}}},
      {"Arpeggiator", "MidiArpeggiator", "midi_effect", false, false, false,
       {{"Style", 0, 17, 0, true}, {"Synced Rate", 0, 15, 4, true}, {"Gate", 0, 1, 0.5, false},
        {"Steps", 0, 8, 0, true}}},
      {"Chord", "MidiChord", "midi_effect", false, false, false,
       {{"Shift1", -36, 36, 4, true}, {"Shift2", -36, 36, 7, true}, {"Velocity1", 0, 1, 1, false}}},
      {kSmoothDeviceName, "MxDeviceAudioEffect", "audio_effect", false, false, false,
       {{"Smoothing", 0, 1, 0.2, false}}},
      // The mixer, master and dynamic EQ devices the bridge marks are Max for Live devices.
      {"Vestra-A", "MxDeviceAudioEffect", "audio_effect", false, false, true,
       {{"Input Gain", -24, 24, 0, false}, {"Low", -15, 15, 0, false}, {"Mid", -15, 15, 0, false},
        {"High", -15, 15, 0, false}, {"Width", 0, 2, 1, false}, {"Output", -24, 24, 0, false}}},
      {"Vestra-B", "MxDeviceAudioEffect", "audio_effect", false, false, true,
       {{"Glue", 0, 1, 0.3, false}, {"Punch", 0, 1, 0.5, false}, {"Width", 0, 2, 1, false},
        {"Ceiling", -6, 0, -0.3, false}, {"Loudness", -20, 0, -9, false}}},
      {"Vestra-Z", "MxDeviceAudioEffect", "audio_effect", false, false, true,
       {{"Band 1 Freq", 20, 20000, 200, false}, {"Band 1 Threshold", -60, 0, -24, false},
        {"Band 2 Freq", 20, 20000, 2500, false}, {"Band 2 Threshold", -60, 0, -18, false},
        {"Band 3 Freq", 20, 20000, 8000, false}, {"Band 3 Threshold", -60, 0, -20, false},
        {"Mix", 0, 1, 1, false}}},
  };
  return defs;
}

const DeviceDef* find_def(const std::string& name) {
  for (const DeviceDef& d : catalogue()) {
    // The conditional binds looser than ||, so both searches belong to prefix rows. The second one
    // accepts the text anywhere: "My Vestra-A 2" finds "Vestra-A". Other rows need the whole name
    // to be equal, so "Reverb 2" finds nothing. Both comparisons are case-sensitive.
    if (d.prefix ? name.rfind(d.name, 0) == 0 || name.find(d.name) != std::string::npos : name == d.name) return &d;
  }
  return nullptr;
}

}  // namespace

bool is_known_device(const std::string& name) { return find_def(name) != nullptr; }

Device make_device(const std::string& name) {
  // Kept out of the table so that find_def cannot return it and is_known_device stays false for
  // names that end up here.
  static const DeviceDef generic = {"", "MxDeviceAudioEffect", "audio_effect", false, false, false,
                                    {{"Amount", 0, 1, 0.5, false}, {"Tone", 0, 1, 0.5, false},
                                     {"Time", 0, 1, 0.25, false}, {"Mix", 0, 1, 1, false}}};
  const DeviceDef* def = find_def(name);
  if (!def) def = &generic;
  Device d;
  // The requested name is kept, not the row's, so a device found through a prefix row still shows
  // its full name.
  d.name = name;
  d.class_name = def->class_name;
  d.type = def->type;
  d.is_rack = def->is_rack;
  d.has_drum_pads = def->drum;
  // Added here for every device, so table rows must not list it themselves. It has to be pushed
  // before the loop to stay at index 0.
  d.parameters.push_back({kDeviceOnName, 1.0, 0.0, 1.0, true});
  // The order changes on the way: a ParamDef holds min, max, value, but the parameter takes value,
  // min, max. "Transpose" with -48, 48, 0 is pushed as 0, -48, 48.
  for (const ParamDef& p : def->params) d.parameters.push_back({p.name, p.value, p.min, p.max, p.quantized});
  return d;
}

}  // namespace corvalink::sim
