// Parse and write throughput of Json against nlohmann::json and RapidJSON, on a ~1 MB document
// shaped like the bridge's Live set snapshot. Run by hand in Release; see bench/README.md.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>

#include "json/json.h"

#if __has_include(<rapidjson/document.h>)
// Gates the two RapidJSON rows at the end, so the benchmark still builds with the other four rows
// where the header isn't installed.
#define CORVALINK_HAVE_RAPIDJSON 1
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

using namespace corvalink;

namespace {

// A set snapshot: 64 tracks, each with mixer state, sends, 3-8 devices of 16 parameters and
// 8-16 clip slots. Names carry a few escapes and non-ASCII bytes, as real Live sets do.
Json make_snapshot() {
  // The fixed seed makes each run build the same document. Every value comes from this one
  // generator, so adding, removing or reordering a draw changes everything drawn after it. The
  // standard leaves the distributions' algorithms to the library, so another standard library may
  // give other values.
  std::mt19937 rng(42);
  // Both bounds are included: uniform(0, 7) can pick each of the eight entries of a name table.
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  static const char* const kTrackNames[] = {"Kick", "Snare \"tight\"", "Basse \xC3\xA9", "Pads\\Wide",
                                            "Vox\tLead", "Cordes \xE2\x99\xAA", "Hats", "FX/Riser"};
  static const char* const kDevices[] = {"EQ Eight", "Compressor", "Reverb", "Operator",
                                         "Simpler", "Auto Filter", "Saturator", "Delay"};
  static const char* const kParams[] = {"Device On", "Frequency", "Resonance", "Gain",
                                        "Attack", "Release", "Dry/Wet", "Threshold"};

  Json tracks = Json::array();
  for (int t = 0; t < 64; ++t) {
    Json track = Json::object();
    track["index"] = t;
    // The eight names repeat and the number keeps them distinct: t = 9 takes entry 1 and becomes
    // Snare "tight" 10.
    track["name"] = std::string(kTrackNames[t % 8]) + " " + std::to_string(t + 1);
    track["color"] = uniform(0, 0xFFFFFF);
    track["volume"] = real(0.0, 1.0);
    track["pan"] = real(-1.0, 1.0);
    // True for one value in five; solo below is one in ten and arm one in eight.
    track["mute"] = uniform(0, 4) == 0;
    track["solo"] = uniform(0, 9) == 0;
    track["arm"] = uniform(0, 7) == 0;
    Json sends = Json::array();
    for (int s = 0; s < 4; ++s) sends.push_back(real(0.0, 1.0));
    track["sends"] = std::move(sends);

    Json devices = Json::array();
    const int device_count = uniform(3, 8);
    for (int d = 0; d < device_count; ++d) {
      Json device = Json::object();
      device["name"] = kDevices[uniform(0, 7)];
      device["class_name"] = "PluginDevice";
      device["is_active"] = true;
      Json params = Json::array();
      // Parameters make up the bulk of the text: 64 tracks with 5.5 devices on average and 16
      // parameters each come to about 5,600 objects.
      for (int p = 0; p < 16; ++p) {
        Json param = Json::object();
        // Indices 0, 3, 6, 9, 12 and 15 range from 0 to 1, the other ten from -70 to 6. The
        // default value and the unit below test the same p % 3, so the three must change together.
        const double min = p % 3 == 0 ? 0.0 : -70.0;
        const double max = p % 3 == 0 ? 1.0 : 6.0;
        const double value = real(min, max);
        param["index"] = p;
        param["name"] = std::string(kParams[p % 8]) + (p >= 8 ? " 2" : "");
        param["value"] = value;
        param["min"] = min;
        param["max"] = max;
        param["default_value"] = p % 3 == 0 ? 1.0 : 0.0;
        // The cast drops the fraction toward zero: -12.7 is shown as "-12 dB".
        param["display_value"] = std::to_string(static_cast<int>(value)) + (p % 3 == 0 ? " %" : " dB");
        param["is_quantized"] = p == 0;
        param["automation_state"] = uniform(0, 2);
        params.push_back(std::move(param));
      }
      device["parameters"] = std::move(params);
      devices.push_back(std::move(device));
    }
    track["devices"] = std::move(devices);

    Json slots = Json::array();
    const int slot_count = uniform(8, 16);
    for (int c = 0; c < slot_count; ++c) {
      Json slot = Json::object();
      // Two slots in three hold a clip. An empty slot has this one member and makes no further
      // draws.
      const bool has_clip = uniform(0, 2) != 0;
      slot["has_clip"] = has_clip;
      if (has_clip) {
        // The hex escape ends at the t because t is not a hex digit; a letter from a to f there
        // would be taken into the escape.
        slot["name"] = "Clip " + std::to_string(c + 1) + (c % 5 == 0 ? " \xC3\xA9t\xC3\xA9" : "");
        slot["color"] = uniform(0, 0xFFFFFF);
        slot["length"] = 4.0 * uniform(1, 16);
        slot["is_playing"] = uniform(0, 5) == 0;
      }
      slots.push_back(std::move(slot));
    }
    track["clip_slots"] = std::move(slots);
    tracks.push_back(std::move(track));
  }
  Json set = Json::object();
  set["tempo"] = 124.0;
  set["is_playing"] = true;
  set["song_time"] = 96.5;
  set["tracks"] = std::move(tracks);
  return set;
}

// Built on the first call and kept for the whole run. The benchmarks call it before their loops,
// so generating the text is never timed, and all the libraries parse the same bytes, those written
// by Json's own dump.
const std::string& document() {
  static const std::string text = make_snapshot().dump();
  return text;
}

// Every writer is credited with the size of the reference document, so that bytes/second
// compare as times; the libraries' own output sizes differ (number formats) and are shown
// as the output_bytes counter.
void report_write(benchmark::State& state, std::size_t out_bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
  state.counters["output_bytes"] = static_cast<double>(out_bytes);
}

// Each pass also destroys the value it built, so the time covers releasing the tree as well as
// parsing. The other parse rows do the same, which keeps them comparable.
void BM_Json_Parse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    Json j = Json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Parsing happens once before the loop, so only dump is timed, including the allocation of a new
// string on each pass.
void BM_Json_Write(benchmark::State& state) {
  const Json j = Json::parse(document());
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    std::string out = j.dump();
    out_bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  report_write(state, out_bytes);
}

void BM_Nlohmann_Parse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Nlohmann_Write(benchmark::State& state) {
  const nlohmann::json j = nlohmann::json::parse(document());
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    std::string out = j.dump();
    out_bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  report_write(state, out_bytes);
}

BENCHMARK(BM_Json_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Json_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_Write)->Unit(benchmark::kMillisecond);

#ifdef CORVALINK_HAVE_RAPIDJSON
void BM_RapidJSON_Parse(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    // RapidJSON reports a bad parse through this flag, not by throwing; unchecked, an early stop
    // would pass for a very fast parse.
    if (d.HasParseError()) throw std::runtime_error("RapidJSON refused the document");
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RapidJSON_Write(benchmark::State& state) {
  rapidjson::Document d;
  d.Parse(document().data(), document().size());
  std::size_t out_bytes = 0;
  for (auto _ : state) {
    // A new buffer for each pass makes RapidJSON pay for growing its output, as the other writers
    // do with their new strings.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    out_bytes = buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  report_write(state, out_bytes);
}

BENCHMARK(BM_RapidJSON_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSON_Write)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
