// The demo set: a small song (drums, bass, keys, pads, vocals, two returns) with clips, notes,
// cue points and one of each device the bridge marks; plus the empty and generic sets.
#include "sim/data/demo_set.h"

#include <string>

namespace corvalink::sim {

namespace {

Json note(int pitch, double start, double duration, int velocity) {
  return JsonObject{{"pitch", pitch}, {"start_time", start}, {"duration", duration}, {"velocity", velocity}};
}

// A four-on-the-floor bar pattern repeated over `beats`.
Json beat(double beats, bool with_snare) {
  Json notes = Json::array();
  for (double b = 0; b < beats; b += 1.0) {
    notes.push_back(note(36, b, 0.25, 110));                 // kick
    notes.push_back(note(42, b + 0.5, 0.125, 80));           // closed hat on the off-beat
    if (with_snare && static_cast<int>(b) % 2 == 1) notes.push_back(note(38, b, 0.25, 100));
  }
  return notes;
}

Json bassline(double beats, int root) {
  Json notes = Json::array();
  const int steps[] = {0, 0, 7, 5};
  for (double b = 0; b < beats; b += 1.0) notes.push_back(note(root + steps[static_cast<int>(b) % 4], b, 0.75, 96));
  return notes;
}

// One chord per bar: root position triads over `beats`.
Json chords(double beats, const int* roots, int count) {
  Json notes = Json::array();
  for (int bar = 0; bar * 4.0 < beats; ++bar) {
    const int r = roots[bar % count];
    for (int interval : {0, 3, 7}) notes.push_back(note(r + interval, bar * 4.0, 3.5, 84));
  }
  return notes;
}

Json clip(int slot, const char* name, double length, int color, Json notes) {
  return JsonObject{{"slot", slot}, {"name", name}, {"length", length}, {"color_index", color}, {"notes", std::move(notes)}};
}

// `wav_format` names the sample file's layout (sim/data/wav.h); null leaves the default 16-bit mono.
Json audio_clip(int slot, const char* name, double length, int color, double frequency, const char* wav_format = nullptr) {
  Json c = JsonObject{{"slot", slot}, {"name", name}, {"length", length}, {"color_index", color}, {"frequency", frequency}};
  if (wav_format != nullptr) c["wav_format"] = wav_format;
  return c;
}

Json drum_rack() {
  Json pads = Json::array();
  const std::pair<int, const char*> named[] = {{36, "Kick"}, {37, "Rim"}, {38, "Snare"}, {39, "Clap"}, {42, "Closed Hat"},
                                               {44, "Pedal Hat"}, {46, "Open Hat"}, {49, "Crash"}, {51, "Ride"}};
  for (const auto& [n, name] : named) pads.push_back(JsonObject{{"note", n}, {"name", name}});
  Json variations = JsonArray{JsonArray{0, 0, 64, 0, 0, 0, 0, 127}, JsonArray{40, 20, 90, 10, 0, 0, 0, 127},
                              JsonArray{100, 64, 30, 80, 20, 0, 0, 110}};
  return JsonObject{{"name", "Drum Rack"}, {"pads", pads}, {"variations", variations}, {"selected_variation", 0}};
}

Json track(const char* name, const char* type, int color, double volume, double pan, Json sends, Json devices, Json clips) {
  return JsonObject{{"name", name},     {"type", type},       {"color_index", color},     {"volume", volume},
                    {"pan", pan},       {"sends", sends},     {"devices", devices},       {"clips", clips}};
}

}  // namespace

Json demo_set_description() {
  const int verse_roots[] = {57, 53, 48, 55};
  const int chorus_roots[] = {53, 55, 57, 57};
  Json drums = track("Drums", "midi", 1, 0.85, 0.0, JsonArray{0.12, 0.05},
                     JsonArray{drum_rack(), "Vestra-A Mixer", "Glue Compressor"},
                     JsonArray{clip(0, "Intro Beat", 4, 1, beat(4, false)), clip(1, "Verse Beat", 4, 1, beat(4, true)),
                               clip(2, "Build Fill", 4, 2, beat(4, true)), clip(3, "Chorus Beat", 8, 1, beat(8, true))});
  drums["arrangement"] = JsonArray{JsonObject{{"start_time", 0.0}, {"name", "Intro Beat"}, {"length", 16.0}, {"notes", beat(16, false)}},
                                   JsonObject{{"start_time", 16.0}, {"name", "Verse Beat"}, {"length", 32.0}, {"notes", beat(32, true)}}};
  Json bass = track("Bass", "midi", 9, 0.78, 0.0, JsonArray{0.0, 0.0},
                    JsonArray{"Analog", JsonObject{{"name", "Saturator"}, {"on", false}}, "Compressor"},
                    JsonArray{clip(1, "Bass Verse", 8, 9, bassline(8, 33)), clip(3, "Bass Chorus", 8, 10, bassline(8, 29))});
  Json keys = track("Keys", "midi", 16, 0.7, -0.15, JsonArray{0.25, 0.1},
                    JsonArray{"Wavetable", "EQ Eight", "Compressor", "Chorus-Ensemble", "Vestra-B Master Bus"},
                    JsonArray{clip(1, "Chords A", 16, 16, chords(16, verse_roots, 4)),
                              clip(3, "Chords B", 16, 17, chords(16, chorus_roots, 4))});
  Json pads = track("Pads", "midi", 24, 0.62, 0.2, JsonArray{0.4, 0.15}, JsonArray{"Drift", "Auto Filter", "Reverb"},
                    JsonArray{clip(0, "Pad Intro", 16, 24, chords(16, verse_roots, 4)),
                              clip(4, "Pad Swell", 16, 25, chords(16, chorus_roots, 2))});
  // Each vocal sample in a different WAV layout, so the bridge's waveform reader meets them all.
  Json vocals = track("Vocals", "audio", 40, 0.8, 0.0, JsonArray{0.3, 0.2},
                      JsonArray{"EQ Eight", "Compressor", "Vestra-Z Dynamic EQ", "Delay"},
                      JsonArray{audio_clip(1, "Vox Verse", 8, 40, 220.0, "pcm24_stereo"),
                                audio_clip(3, "Vox Chorus", 8, 41, 330.0, "float32"),
                                audio_clip(5, "Vox Outro", 4, 42, 196.0, "pcm16_list_before_data")});
  vocals["arrangement"] = JsonArray{JsonObject{
      {"start_time", 32.0}, {"name", "Vox Verse"}, {"length", 8.0}, {"frequency", 220.0}, {"wav_format", "pcm24_extensible"}}};

  Json returns = JsonArray{JsonObject{{"name", "A-Reverb"}, {"type", "audio"}, {"devices", JsonArray{"Reverb"}}},
                           JsonObject{{"name", "B-Delay"}, {"type", "audio"}, {"devices", JsonArray{"Delay", "EQ Eight"}}}};
  Json cues = JsonArray{JsonObject{{"name", "Intro"}, {"time", 0.0}}, JsonObject{{"name", "Verse"}, {"time", 16.0}},
                        JsonObject{{"name", "Chorus"}, {"time", 48.0}}, JsonObject{{"name", "Breakdown"}, {"time", 80.0}},
                        JsonObject{{"name", "Outro"}, {"time", 112.0}}};
  return JsonObject{{"name", "demo"},
                    {"tempo", 124.0},
                    {"signature_numerator", 4},
                    {"signature_denominator", 4},
                    {"scenes", JsonArray{"Intro", "Verse", "Build", "Chorus", "Breakdown", "Outro", "", ""}},
                    {"returns", returns},
                    {"tracks", JsonArray{drums, bass, keys, pads, vocals}},
                    {"cue_points", cues},
                    {"loop", JsonObject{{"enabled", false}, {"start", 16.0}, {"length", 32.0}}}};
}

Json empty_set_description() {
  return JsonObject{{"name", "empty"},
                    {"returns", JsonArray{JsonObject{{"name", "A-Reverb"}, {"devices", JsonArray{"Reverb"}}},
                                          JsonObject{{"name", "B-Delay"}, {"devices", JsonArray{"Delay"}}}}}};
}

Json generic_set_description(int count) {
  Json tracks = Json::array();
  for (int i = 0; i < count; ++i) {
    const bool audio = i % 4 == 3;
    const std::string name = "Track " + std::to_string(i + 1);
    Json devices = audio ? JsonArray{"EQ Eight", "Compressor", "Utility"} : JsonArray{"Operator", "EQ Eight", "Compressor"};
    Json clips = audio ? JsonArray{audio_clip(0, "Loop", 4, i % 70, 110.0 + (i % 12) * 20.0)}
                       : JsonArray{clip(0, "Pattern A", 4, i % 70, bassline(4, 36 + i % 24)),
                                   clip(1, "Pattern B", 8, i % 70, bassline(8, 36 + i % 24))};
    tracks.push_back(track(name.c_str(), audio ? "audio" : "midi", i % 70, 0.85, 0.0, JsonArray{0.0, 0.0}, devices, clips));
  }
  Json scenes = Json::array();
  for (int s = 1; s <= 8; ++s) scenes.push_back("Scene " + std::to_string(s));
  return JsonObject{{"name", "generic-" + std::to_string(count)},
                    {"scenes", scenes},
                    {"returns", JsonArray{JsonObject{{"name", "A-Reverb"}, {"devices", JsonArray{"Reverb"}}},
                                          JsonObject{{"name", "B-Delay"}, {"devices", JsonArray{"Delay"}}}}},
                    {"tracks", tracks},
                    {"cue_points", JsonArray{JsonObject{{"name", "Start"}, {"time", 0.0}}, JsonObject{{"name", "Middle"}, {"time", 64.0}}}}};
}

}  // namespace corvalink::sim
