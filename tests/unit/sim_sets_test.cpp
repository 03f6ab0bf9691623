// The built-in sets and the set description format: what the demo must contain for the bridge's
// screens, generic sets for load tests, refused descriptions (the WAV files: sim_wav_test.cpp).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "sim/data/demo_set.h"
#include "support/sim_model.h"

using namespace corvalink;

namespace {

using testsupport::sim_json_at;
using testsupport::SimHarness;

// Turns a braced list of key/value pairs into a Json object, so that params and nested set
// descriptions can be written inline.
Json O(JsonObject o) { return Json(std::move(o)); }

// Reads the whole file unchanged; binary mode keeps line-ending translation away from the bytes. A
// file that cannot be opened gives an empty string, which then fails the "RIFF" comparison instead
// of throwing.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Asks through commands rather than reading the description, so it covers what a client of the
// simulator would receive.
TEST(SimSets, DemoHasTheTracksDevicesAndCuePointsTheAppShows) {
  SimHarness h;
  const Json session = h.ok("get_session_info");
  EXPECT_EQ(session.at("track_count"), Json(5));
  EXPECT_EQ(sim_json_at(session, "return_tracks/0/name"), Json("A-Reverb"));
  EXPECT_EQ(sim_json_at(session, "return_tracks/1/name"), Json("B-Delay"));
  EXPECT_GE(session.at("scene_count").as_int(), 4);

  const char* names[] = {"Drums", "Bass", "Keys", "Pads", "Vocals"};
  std::string devices;
  // names[] is indexed by track, so the order counts too. Only track 4, the vocals, may be an
  // audio track, and the two sends on each track match the two return tracks checked above.
  for (int t = 0; t < 5; ++t) {
    const Json info = h.ok("get_track_info", O({{"track_index", t}}));
    EXPECT_EQ(info.at("name"), Json(names[t]));
    EXPECT_EQ(info.at("is_audio_track"), Json(t == 4));
    EXPECT_EQ(info.at("sends").size(), 2u);
    EXPECT_FALSE(info.at("devices").get_array().empty());
    // Gathers the device names of all five tracks in one string; the separator keeps neighbouring
    // names from running together into a false match.
    for (const Json& d : info.at("devices").get_array()) devices += d.at("name").as_string() + "|";
  }
  // One device of each kind the bridge marks, named as it recognises them.
  EXPECT_NE(devices.find("Vestra-A"), std::string::npos);
  // The markers are looked for as substrings, so a device name may carry more text around its
  // marker.
  EXPECT_NE(devices.find("Vestra-B"), std::string::npos);
  EXPECT_NE(devices.find("Vestra-Z"), std::string::npos);
  EXPECT_EQ(devices.find("Tessarune-LOM-Smooth"), std::string::npos) << "only with --smooth-device";

  const Json drums = h.ok("get_device_parameters", O({{"track_index", 0}, {"device_index", 0}}));
  EXPECT_EQ(drums.at("class_name"), Json("DrumGroupDevice"));
  EXPECT_EQ(sim_json_at(drums, "drum_pads/0/name"), Json("Kick"));
  EXPECT_GE(drums.at("variation_count").as_int(), 2);

  const Json arrangement = h.ok("get_arrangement_info");
  std::string cues;
  for (const Json& c : arrangement.at("cue_points").get_array()) cues += c.at("name").as_string() + "|";
  // Comparing the joined string checks the names, their number and their order at once. Each name
  // is followed by a separator, hence the one at the end.
  EXPECT_EQ(cues, "Intro|Verse|Chorus|Breakdown|Outro|");
}

TEST(SimSets, GenericSetsScale) {
  SimHarness h(corvalink::sim::generic_set_description(256));
  EXPECT_EQ(h.ok("get_session_info").at("track_count"), Json(256));
  // Indices start at 0 but the generated names at 1, so index 255, the last of 256, is "Track
  // 256".
  const Json last = h.ok("get_track_info", O({{"track_index", 255}}));
  EXPECT_EQ(last.at("name"), Json("Track 256"));
  EXPECT_GE(last.at("devices").size(), 3u);
  EXPECT_EQ(last.at("clip_slots").size(), 8u);

  // With no tracks even index 0 is out of range, and the command must answer with an error rather
  // than an empty track.
  SimHarness empty(corvalink::sim::empty_set_description());
  EXPECT_EQ(empty.ok("get_session_info").at("track_count"), Json(0));
  EXPECT_EQ(empty.error("get_track_info", O({{"track_index", 0}})), "Track index 0 out of range");
}

TEST(SimSets, LoadSetReplacesTheSetAndItsHistory) {
  SimHarness h;
  // Muting a track first gives the old set a change to undo; without it, can_undo being false
  // after the load would prove nothing.
  h.ok("set_track_mute", O({{"track_index", 0}, {"mute", true}}));
  // Two scenes, and a clip for Kit in slot 1 only: finding "Loop" at clip_slots/1 shows that the
  // given slot number is kept and clips are not packed from slot 0.
  const Json set = O({{"name", "tiny"},
                      {"tempo", 90.0},
                      {"scenes", JsonArray{"A", "B"}},
                      {"tracks", JsonArray{O({{"name", "Kit"},
                                              {"devices", JsonArray{O({{"name", "Drum Rack"},
                                                                       {"pads", JsonArray{O({{"note", 40}, {"name", "Snap"}})}}})}},
                                              {"clips", JsonArray{O({{"slot", 1}, {"name", "Loop"}, {"length", 2.0}})}}}),
                                           O({{"name", "Vox"}, {"type", "audio"}, {"clips", JsonArray{O({{"slot", 0}})}}})}}});
  EXPECT_EQ(h.ok("sim_load_set", O({{"set", set}})), Json(O({{"name", "tiny"}, {"track_count", 2}})));
  const Json s = h.ok("get_session_info");
  EXPECT_EQ(s.at("tempo").as_number(), 90.0);
  EXPECT_EQ(s.at("can_undo"), Json(false));
  const Json kit = h.ok("get_track_info", O({{"track_index", 0}}));
  EXPECT_EQ(kit.at("clip_slots").size(), 2u);
  EXPECT_EQ(sim_json_at(kit, "clip_slots/1/name"), Json("Loop"));
  EXPECT_EQ(sim_json_at(kit, "devices/0/drum_pads/0/name"), Json("Snap"));
  // Vox's clip gives neither a name nor a wav_format, yet it must still be backed by a real file
  // on disk.
  const Json vox = h.ok("get_clip_notes", O({{"track_index", 1}, {"clip_index", 0}}));
  EXPECT_EQ(read_file(vox.at("file_path").as_string()).substr(0, 4), "RIFF");
}

TEST(SimSets, RefusesBadDescriptions) {
  struct Case {
    Json set;
    const char* message;
  };
  // Each row has one mistake and the exact message expected. Tracks without a name are reported by
  // a default one, as in "1-MIDI", and the note error comes without the "Set description" prefix.
  const Case cases[] = {
      {O({{"tracks", "many"}}), "Set description: tracks must be an array"},
      {O({{"tracks", JsonArray{O({{"type", "video"}})}}}), "Set description: unknown track type video"},
      {O({{"tracks", JsonArray{O({{"name", "A"}, {"group", 0}})}}}), "Set description: track A names a group that is not a group track"},
      {O({{"tracks", JsonArray{O({{"devices", JsonArray{O({{"name", "Reverb"}, {"parameters", O({{"Size", 1}})}})}}})}}}),
       "Set description: device Reverb has no parameter Size"},
      {O({{"tracks", JsonArray{O({{"clips", JsonArray{O({{"slot", -1}})}}})}}}), "Set description: clip slot out of range on track 1-MIDI"},
      {O({{"signature_numerator", 0}}), "Set description: bad time signature"},
      {O({{"tracks", JsonArray{O({{"name", "A"}, {"clips", JsonArray{O({{"slot", 0}, {"notes", JsonArray{O({{"pitch", 60}, {"duration", 0}})}}})}}})}}}),
       "Note 0 has no duration"},
      {O({{"tracks", JsonArray{O({{"type", "audio"}, {"clips", JsonArray{O({{"slot", 0}, {"name", "Vox"}, {"wav_format", "mp3"}})}}})}}}),
       "Set description: clip Vox has an unknown wav_format mp3 (one of pcm16, pcm24, pcm32, float32, pcm16_stereo, "
       "pcm24_stereo, float32_stereo, pcm24_extensible, float32_extensible, pcm24_stereo_extensible, "
       "pcm16_list_before_fmt, pcm16_list_before_data)"},
  };
  // A new harness per case starts each one from the demo set, so one refusal cannot affect the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    SimHarness h;
    EXPECT_EQ(h.error("sim_load_set", O({{"set", c.set}})), c.message);
    // The descriptions with a tracks array hold a single track, so a load applied before the
    // mistake was found would show as a count other than 5.
    EXPECT_EQ(h.ok("get_session_info").at("track_count"), Json(5)) << "the old set stays";
  }
}

}  // namespace
