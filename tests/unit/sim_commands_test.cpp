// Each set-changing command of the simulator, checked through the getter a client would use:
// the change must be visible in the next answer, on a fresh demo set per row.
#include <gtest/gtest.h>

#include <string>

#include "support/sim_model.h"

using namespace corvalink;


namespace {

using testsupport::sim_json_at;
using testsupport::SimHarness;

bool numeric(const Json& j) { return j.is_int() || j.is_number(); }

// Integers and doubles compare by value: the writer prints 32.0 as 32.
bool same(const Json& a, const Json& b) {
  if (numeric(a) && numeric(b)) return a.as_number() == b.as_number();
  return a == b;
}

struct Row {
  const char* command;
  Json params;
  const char* getter;
  Json getter_params;
  const char* path;
  Json expected;
  const char* why;
};

Json O(JsonObject o) { return Json(std::move(o)); }

TEST(SimCommands, SettersShowInTheNextGetter) {
  const Json kick = JsonArray{O({{"pitch", 36}, {"start_time", 0.0}, {"duration", 0.5}, {"velocity", 120}})};
  const std::string compressor_uri = "query:Audio%20Effects#Compressor";
  const std::string snare_uri = "query:Samples#One%20Shots:Snare%2001.wav";
  const Row rows[] = {
      {"set_tempo", O({{"tempo", 128.5}}), "get_session_info", O({}), "tempo", 128.5, "tempo is a session member"},
      {"set_track_volume", O({{"track_index", 1}, {"volume", 0.5}}), "get_track_info", O({{"track_index", 1}}), "volume", 0.5,
       "the fader"},
      {"set_track_volume", O({{"track_index", 1}, {"volume", 1.7}}), "get_track_info", O({{"track_index", 1}}), "volume", 1.0,
       "the fader tops out at 1.0 (+6 dB)"},
      {"set_track_volume", O({{"track_index", 1}, {"volume", 0.5}}), "get_track_info", O({{"track_index", 1}}), "volume_db", -14.0,
       "dB follow the fader"},
      {"set_track_pan", O({{"track_index", 2}, {"pan", -0.25}}), "get_track_info", O({{"track_index", 2}}), "panning", -0.25,
       "pan reads back as panning"},
      {"set_track_send", O({{"track_index", 0}, {"send_index", 1}, {"value", 0.6}}), "get_track_info", O({{"track_index", 0}}),
       "sends/1/value", 0.6, "the second send"},
      {"set_track_mute", O({{"track_index", 3}, {"mute", true}}), "get_track_info", O({{"track_index", 3}}), "mute", true, "mute"},
      {"set_track_solo", O({{"track_index", 3}, {"solo", true}}), "get_track_info", O({{"track_index", 3}}), "solo", true, "solo"},
      {"set_track_arm", O({{"track_index", 4}, {"arm", true}}), "get_track_info", O({{"track_index", 4}}), "arm", true,
       "audio tracks arm"},
      {"set_track_name", O({{"track_index", 3}, {"name", "Strings"}}), "get_track_info", O({{"track_index", 3}}), "name",
       "Strings", "rename"},
      {"set_track_color", O({{"track_index", 4}, {"color_index", 12}}), "get_track_info", O({{"track_index", 4}}),
       "color_index", 12, "colour by palette index"},
      {"select_track", O({{"track_index", 3}}), "get_session_info", O({}), "selected_track", 3, "selection"},
      {"set_song_time", O({{"time", 32.0}}), "get_session_info", O({}), "current_song_time", 32.0,
       "seeking while stopped moves the position"},
      {"set_device_parameter", O({{"track_index", 0}, {"device_index", 1}, {"parameter_index", 2}, {"value", 3.5}}),
       "get_device_parameters", O({{"track_index", 0}, {"device_index", 1}}), "parameters/2/value", 3.5, "a parameter"},
      {"set_device_parameter", O({{"track_index", 0}, {"device_index", 1}, {"parameter_index", 2}, {"value", 99.0}}),
       "get_device_parameters", O({{"track_index", 0}, {"device_index", 1}}), "parameters/2/value", 15.0,
       "values are held to the parameter's max"},
      {"set_device_parameter", O({{"track_index", 1}, {"device_index", 0}, {"parameter_index", 0}, {"value", 0}}),
       "get_track_info", O({{"track_index", 1}}), "devices/0/is_active", false, "Device On switches the device off"},
      {"recall_rack_variation", O({{"track_index", 0}, {"device_index", 0}, {"variation_index", 2}}), "get_device_parameters",
       O({{"track_index", 0}, {"device_index", 0}}), "parameters/1/value", 100, "the variation's macro values"},
      {"store_rack_variation", O({{"track_index", 0}, {"device_index", 0}}), "get_device_parameters",
       O({{"track_index", 0}, {"device_index", 0}}), "variation_count", 4, "a stored variation is added"},
      {"delete_device", O({{"track_index", 1}, {"device_index", 1}}), "get_track_info", O({{"track_index", 1}}),
       "devices/1/name", "Compressor", "later devices move up"},
      {"move_device", O({{"track_index", 2}, {"device_index", 4}, {"target_index", 0}}), "get_track_info",
       O({{"track_index", 2}}), "devices/0/name", "Vestra-B Master Bus", "moved to the front"},
      {"rename_drum_pad", O({{"track_index", 0}, {"pad_note", 36}, {"name", "Big Kick"}}), "get_device_parameters",
       O({{"track_index", 0}, {"device_index", 0}}), "drum_pads/0/name", "Big Kick", "pad 36 renamed"},
      {"load_drum_pad", O({{"track_index", 0}, {"pad_note", 37}, {"item_uri", snare_uri}}), "get_device_parameters",
       O({{"track_index", 0}, {"device_index", 0}}), "drum_pads/1/name", "Snare 01", "a sample loaded into pad 37"},
      {"load_browser_item", O({{"track_index", 3}, {"item_uri", compressor_uri}}), "get_track_info", O({{"track_index", 3}}),
       "devices/3/name", "Compressor", "audio effects go to the end of the chain"},
      {"create_midi_track", O({{"index", -1}}), "get_session_info", O({}), "track_count", 6, "appended track"},
      {"create_audio_track", O({{"index", 0}}), "get_track_info", O({{"track_index", 0}}), "name", "1-Audio",
       "inserted first, named by position"},
      {"create_return_track", O({}), "get_track_info", O({{"track_index", 0}}), "sends/2/value", 0.0,
       "every track gets a send to the new return"},
      {"duplicate_track", O({{"track_index", 1}}), "get_track_info", O({{"track_index", 2}}), "name", "Bass",
       "the copy follows the original"},
      {"delete_track", O({{"track_index", 4}}), "get_session_info", O({}), "track_count", 4, "one track fewer"},
      {"create_clip", O({{"track_index", 1}, {"clip_index", 0}, {"length", 8}}), "get_track_info", O({{"track_index", 1}}),
       "clip_slots/0/length", 8, "a new clip with its length"},
      {"delete_clip", O({{"track_index", 0}, {"clip_index", 0}}), "get_track_info", O({{"track_index", 0}}),
       "clip_slots/0/has_clip", false, "the slot is empty"},
      {"set_clip_name", O({{"track_index", 0}, {"clip_index", 0}, {"name", "Beat X"}}), "get_track_info",
       O({{"track_index", 0}}), "clip_slots/0/name", "Beat X", "clip name"},
      {"mute_clip", O({{"track_index", 0}, {"clip_index", 0}, {"muted", true}}), "get_track_info", O({{"track_index", 0}}),
       "clip_slots/0/muted", true, "clip activator off"},
      {"mute_clip", O({{"track_index", 0}, {"clip_index", 0}}), "get_track_info", O({{"track_index", 0}}),
       "clip_slots/0/muted", true, "without muted it toggles"},
      {"double_clip", O({{"track_index", 0}, {"clip_index", 0}}), "get_clip_notes", O({{"track_index", 0}, {"clip_index", 0}}),
       "length", 8, "the loop doubles"},
      {"duplicate_clip", O({{"track_index", 0}, {"clip_index", 0}}), "get_track_info", O({{"track_index", 0}}),
       "clip_slots/1/name", "Intro Beat", "copied below, a scene inserted because slot 1 was taken"},
      {"duplicate_clip",
       O({{"track_index", 0}, {"clip_index", 0}, {"target_track_index", 1}, {"target_clip_index", 0}}), "get_track_info",
       O({{"track_index", 1}}), "clip_slots/0/name", "Intro Beat", "pasted into another track's slot"},
      {"set_clip_notes", O({{"track_index", 0}, {"clip_index", 0}, {"notes", kick}}), "get_clip_notes",
       O({{"track_index", 0}, {"clip_index", 0}}), "notes/0/velocity", 120, "the notes are replaced"},
      {"set_session_clip_audio", O({{"track_index", 4}, {"clip_index", 1}, {"gain", 0.7}}), "get_clip_notes",
       O({{"track_index", 4}, {"clip_index", 1}}), "gain", 0.7, "audio clip gain"},
      {"set_clip_envelope",
       O({{"track_index", 0}, {"clip_index", 0}, {"target", "volume"}, {"values", JsonArray{0.0, 1.0}}}),
       "get_clip_envelope", O({{"track_index", 0}, {"clip_index", 0}, {"target", "volume"}, {"steps", 3}}), "values/1", 0.5,
       "the envelope is resampled to the steps asked"},
      {"set_loop", O({{"enabled", true}, {"start", 8.0}, {"length", 4.0}}), "get_arrangement_info", O({}), "loop_start", 8.0,
       "loop brace"},
      {"set_loop", O({{"enabled", true}}), "get_arrangement_info", O({}), "loop_length", 32.0,
       "members not given keep their values"},
      {"set_metronome", O({{"enabled", true}}), "get_arrangement_info", O({}), "metronome", true, "metronome"},
      {"set_record_mode", O({{"enabled", true}}), "get_arrangement_info", O({}), "record_mode", true, "arrangement record"},
      {"jump_to_cue", O({{"action", "toggle"}, {"time", 200.0}}), "get_arrangement_info", O({}), "cue_points/5/time", 200.0,
       "toggle adds a cue point where there is none"},
      {"jump_to_cue", O({{"action", "toggle"}, {"time", 16.02}}), "get_arrangement_info", O({}), "cue_points/1/name", "Chorus",
       "toggle removes the cue point within 0.05 beats"},
      {"jump_to_cue", O({{"action", "rename"}, {"time", 16.0}, {"name", "Verse 1"}}), "get_arrangement_info", O({}),
       "cue_points/1/name", "Verse 1", "rename the cue point at a time"},
      {"jump_to_cue", O({{"action", "next"}}), "get_session_info", O({}), "current_song_time", 16.0,
       "next jumps to the first cue point after the position"},
      {"create_arrangement_clip", O({{"track_index", 1}, {"start_time", 64.0}, {"length", 8.0}}), "get_arrangement_info", O({}),
       "tracks/1/clips/0/start_time", 64.0, "a new arrangement clip"},
      {"move_arrangement_clip", O({{"track_index", 0}, {"clip_index", 0}, {"start_time", 96.0}}), "get_arrangement_info", O({}),
       "tracks/0/clips/1/start_time", 96.0, "clips stay in time order"},
      {"duplicate_arrangement_clip", O({{"track_index", 0}, {"clip_index", 1}}), "get_arrangement_info", O({}),
       "tracks/0/clips/2/start_time", 48.0, "the copy follows the original"},
      {"delete_arrangement_clip", O({{"track_index", 0}, {"clip_index", 0}}), "get_arrangement_info", O({}),
       "tracks/0/clips/0/name", "Verse Beat", "later clips move up"},
      {"mute_arrangement_clip", O({{"track_index", 0}, {"clip_index", 0}, {"muted", true}}), "get_arrangement_info", O({}),
       "tracks/0/clips/0/muted", true, "arrangement clip activator"},
      {"resize_arrangement_clip", O({{"track_index", 0}, {"clip_index", 0}, {"length", 4.0}}), "get_arrangement_clip_detail",
       O({{"track_index", 0}, {"clip_index", 0}}), "end_time", 4.0, "shortened"},
      {"set_arrangement_clip_notes", O({{"track_index", 0}, {"clip_index", 0}, {"notes", kick}}),
       "get_arrangement_clip_detail", O({{"track_index", 0}, {"clip_index", 0}}), "notes/0/duration", 0.5, "notes replaced"},
      {"set_arrangement_clip_audio", O({{"track_index", 4}, {"clip_index", 0}, {"pitch_coarse", -3}}),
       "get_arrangement_clip_detail", O({{"track_index", 4}, {"clip_index", 0}}), "pitch_coarse", -3, "audio transpose"},
      {"copy_scene_to_arrangement", O({{"scene_index", 3}, {"start_time", 128.0}, {"bars", 4}}), "get_arrangement_info", O({}),
       "tracks/1/clips/0/length", 16.0, "4 bars of 4/4, the clip looped to fill them"},
      {"scene_action", O({{"action", "rename"}, {"scene_index", 6}, {"name", "Finale"}}), "get_session_info", O({}),
       "scenes/6/name", "Finale", "scene name"},
      {"scene_action", O({{"action", "create"}, {"scene_index", -1}}), "get_session_info", O({}), "scene_count", 9,
       "a scene at the end"},
      {"scene_action", O({{"action", "delete"}, {"scene_index", 0}}), "get_track_info", O({{"track_index", 0}}),
       "clip_slots/0/name", "Verse Beat", "the row of slots goes with the scene"},
      {"scene_action", O({{"action", "fire"}, {"scene_index", 1}}), "get_track_info", O({{"track_index", 1}}),
       "clip_slots/1/is_playing", true, "firing a scene launches its clips"},
      {"fire_clip", O({{"track_index", 2}, {"clip_index", 1}}), "get_session_info", O({}), "is_playing", true,
       "launching a clip starts the transport"},
      {"automation_transport", O({{"action", "arm_on"}}), "automation_transport", O({{"action", "status"}}), "automation_arm",
       true, "automation arm"},
      {"capture_midi", O({}), "get_track_info", O({{"track_index", 0}}), "clip_slots/4/name", "Captured",
       "captured into the selected track's first empty slot"},
      {"sim_smooth_device", O({{"on", true}, {"track", 2}}), "get_track_info", O({{"track_index", 2}}), "devices/5/name",
       "Tessarune-LOM-Smooth", "the smooth device by its exact name"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.command) + ": " + r.why);
    SimHarness h;
    h.ok(r.command, r.params);
    const Json got = h.ok(r.getter, r.getter_params);
    EXPECT_TRUE(same(sim_json_at(got, r.path), r.expected)) << r.path << " is " << sim_json_at(got, r.path).dump();
  }
}

TEST(SimCommands, FoldNeedsAGroupTrack) {
  const Json set = O({{"tracks", JsonArray{O({{"name", "Synths"}, {"type", "group"}}),
                                           O({{"name", "Lead"}, {"type", "midi"}, {"group", 0}})}}});
  SimHarness h(set);
  h.ok("set_track_fold", O({{"track_index", 0}, {"fold", true}}));
  EXPECT_EQ(h.ok("get_track_info", O({{"track_index", 0}})).at("fold_state"), Json(true));
  EXPECT_EQ(h.ok("get_track_info", O({{"track_index", 1}})).at("group_track_index"), Json(0));
  EXPECT_EQ(h.error("set_track_fold", O({{"track_index", 1}, {"fold", true}})), "Track 1 is not a group track");
}

// What the bridge's set snapshot reads: device parameters start with "Device On" and carry
// index, name, value, min and max; the smooth device is listed by its exact name.
TEST(SimCommands, DeviceParametersHaveTheMembersTheBridgeReads) {
  SimHarness h;
  const int tracks = static_cast<int>(h.ok("get_session_info").at("track_count").as_int());
  for (int t = 0; t < tracks; ++t) {
    const Json info = h.ok("get_track_info", O({{"track_index", t}}));
    for (const Json& dev : info.at("devices").get_array()) {
      SCOPED_TRACE(info.at("name").as_string() + " / " + dev.at("name").as_string());
      const Json params =
          h.ok("get_device_parameters", O({{"track_index", t}, {"device_index", dev.at("index")}})).at("parameters");
      ASSERT_TRUE(params.is_array());
      ASSERT_GE(params.size(), 2u);
      EXPECT_EQ(params.get_array()[0].at("name"), Json("Device On"));
      for (const Json& p : params.get_array()) {
        for (const char* member : {"index", "name", "value", "min", "max"}) EXPECT_FALSE(p.at(member).is_null()) << member;
        EXPECT_LE(p.at("min").as_number(), p.at("value").as_number());
        EXPECT_LE(p.at("value").as_number(), p.at("max").as_number());
      }
    }
  }
}

}  // namespace
