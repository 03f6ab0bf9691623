// Requests the simulator must refuse with an error reply and a clear message, leaving the set
// as it was.
#include <gtest/gtest.h>

#include <string>

#include "support/sim_model.h"

using namespace corvalink;


namespace {

using testsupport::SimHarness;

// A table of commands is run against the default set, and each must come back as an error with
// exactly the expected message. Around each command the test compares serialized state and then
// checks that no undo step appeared, so a command that changes something before it refuses is
// caught. Requests with a broken outer shape go straight to sim.handle instead, since they cannot
// be written as a command name plus params. The last test supplies its own set description,
// because its refusal depends on how many tracks there are.
Json O(JsonObject o) { return Json(std::move(o)); }

// One refused command. The message is compared in full, so rewording an error in the simulator
// means changing its row here; why appears only in the failure trace.
struct Row {
  const char* command;
  Json params;
  const char* message;
  const char* why;
};

TEST(SimErrors, RefusedCommandsSayWhy) {
  // Note 0 has a valid pitch and no start_time, and note 1 has pitch 200. The expected message
  // names note 1, counting from zero, so the missing start_time is not what gets refused.
  const Json bad_note = JsonArray{O({{"pitch", 60}}), O({{"pitch", 200}, {"start_time", 1.0}})};
  // The rows lean on the layout of the default set. Track 0 takes MIDI and has a rack and a clip
  // in slot 0, track 1 has Analog as its first device and no arrangement clips, and track 4 is not
  // a MIDI track. Slot 7 exists but is empty while slot 70 does not exist, hence two different
  // messages. Changing the default set can break rows here even when the refusals still work.
  const Row rows[] = {
      {"foo", O({}), "Unknown command: foo", "unknown command"},
      {"get_track_info", O({{"track_index", 9}}), "Track index 9 out of range", "track past the end"},
      {"set_track_volume", O({{"track_index", -1}, {"volume", 0.5}}), "Track index -1 out of range", "negative track"},
      {"get_device_parameters", O({{"track_index", 0}, {"device_index", 99}}), "Device index 99 out of range", "device"},
      {"set_device_parameter", O({{"track_index", 0}, {"device_index", 0}, {"parameter_index", 500}, {"value", 1}}),
       "Parameter index 500 out of range", "parameter"},
      {"set_track_send", O({{"track_index", 0}, {"send_index", 5}, {"value", 0.5}}), "Send index 5 out of range", "send"},
      {"get_clip_notes", O({{"track_index", 0}, {"clip_index", 7}}), "No clip in slot 7 of track 0", "empty slot"},
      {"get_clip_notes", O({{"track_index", 0}, {"clip_index", 70}}), "Clip slot index 70 out of range", "slot past the end"},
      {"get_arrangement_clip_detail", O({{"track_index", 1}, {"clip_index", 0}}), "Arrangement clip index 0 out of range",
       "a track with no arrangement clips"},
      {"set_tempo", O({{"tempo", 5}}), "Tempo must be between 20 and 999", "tempo below Live's range"},
      {"set_tempo", O({}), "Missing parameter tempo", "no tempo"},
      {"get_track_info", O({{"track_index", "abc"}}), "Parameter track_index must be an integer", "a string index"},
      {"set_track_volume", O({{"track_index", 1}, {"volume", "loud"}}), "Parameter volume must be a number", "a string level"},
      {"create_clip", O({{"track_index", 0}, {"clip_index", 0}}), "Clip slot 0 of track 0 already has a clip", "taken slot"},
      {"create_clip", O({{"track_index", 4}, {"clip_index", 0}}), "Clips can only be created on MIDI tracks", "audio track"},
      {"set_clip_notes", O({{"track_index", 0}, {"clip_index", 0}, {"notes", bad_note}}), "Note 1 has pitch 200 out of range",
       "the first bad note is named"},
      {"set_clip_notes", O({{"track_index", 0}, {"clip_index", 0}, {"notes", "C4"}}), "Parameter notes must be an array",
       "notes not an array"},
      {"set_session_clip_audio", O({{"track_index", 0}, {"clip_index", 0}, {"gain", 0.5}}), "Clip is not an audio clip",
       "audio settings on a MIDI clip"},
      {"scene_action", O({{"action", "explode"}, {"scene_index", 0}}), "Unknown scene action: explode", "scene action"},
      {"scene_action", O({{"action", "fire"}, {"scene_index", 40}}), "Scene index 40 out of range", "scene"},
      {"jump_to_cue", O({{"action", "spin"}}), "Unknown cue action: spin", "cue action"},
      {"jump_to_cue", O({{"action", "rename"}, {"time", 3.0}, {"name", "X"}}), "No cue point at beat 3", "no cue there"},
      {"recall_rack_variation", O({{"track_index", 1}, {"device_index", 0}, {"variation_index", 0}}),
       "Device 0 (Analog) is not a rack", "variations belong to racks"},
      {"recall_rack_variation", O({{"track_index", 0}, {"device_index", 0}, {"variation_index", 3}}),
       "Variation index 3 out of range", "variation"},
      {"rename_drum_pad", O({{"track_index", 1}, {"pad_note", 36}, {"name", "K"}}), "Track 1 has no Drum Rack", "no rack"},
      {"rename_drum_pad", O({{"track_index", 0}, {"pad_note", 128}, {"name", "K"}}), "Pad note 128 out of range", "pad note"},
      {"load_browser_item", O({{"track_index", 0}, {"item_uri", "query:Nothing#Here"}}),
       "Browser item not found: query:Nothing#Here", "unknown uri"},
      {"load_browser_item", O({{"track_index", 4}, {"item_uri", "query:Instruments#Operator"}}),
       "Cannot load Operator onto track 4: it is not a MIDI track", "instrument on an audio track"},
      {"load_browser_item", O({{"track_index", 0}, {"item_uri", "query:Sounds#Bass"}}), "Browser item is not loadable: Bass",
       "a folder"},
      {"get_browser_tree", O({{"category_type", "toys"}}), "Unknown browser category: toys", "category"},
      {"get_browser_items_at_path", O({{"path", "instruments/Nope"}}), "Browser path not found: instruments/Nope", "path"},
      {"get_clip_envelope", O({{"track_index", 0}, {"clip_index", 0}, {"target", "tilt"}}), "Unknown automation target: tilt",
       "envelope target"},
      {"set_clip_envelope", O({{"track_index", 0}, {"clip_index", 0}, {"values", JsonArray{0.5}}}),
       "values must be an array of 2 to 4096 numbers", "one breakpoint is not an envelope"},
      {"automation_transport", O({{"action", "rewind"}}), "Unknown automation action: rewind", "automation action"},
      {"set_loop", O({{"length", 0}}), "Loop length must be positive", "empty loop"},
      {"move_device", O({{"track_index", 0}, {"device_index", 0}, {"target_index", 9}}), "Target index 9 out of range",
       "move target"},
      {"move_arrangement_clip", O({{"track_index", 0}, {"clip_index", 0}}), "Missing parameter start_time", "where to?"},
      {"create_midi_track", O({{"index", 9}}), "Track index 9 out of range", "insert position past the end"},
      {"sim_fault", O({{"mode", "fire"}}), "Unknown fault mode: fire", "fault mode"},
      {"sim_load_set", O({{"set", O({{"tempo", 2}})}}), "Set description: tempo out of range", "bad set description"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.command) + ": " + r.why);
    // A fresh harness for each row keeps the undo history empty at the start, so can_undo at the
    // end speaks for this row's command alone.
    SimHarness h;
    // The snapshot is the arrangement info followed by track 0, both as JSON text. Rows aimed at
    // other tracks rely more on the can_undo check below, which sees a recorded step wherever the
    // edit was made.
    const std::string before = h.ok("get_arrangement_info").dump() + h.ok("get_track_info", O({{"track_index", 0}})).dump();
    // Uses sim.command rather than h.error so that the whole reply is at hand: status and message
    // are checked apart, and the full text is printed on failure.
    const Json reply = h.sim.command(r.command, r.params);
    EXPECT_EQ(reply.at("status"), Json("error")) << reply.dump();
    EXPECT_EQ(reply.at("message"), Json(r.message));
    // Must repeat the same two requests in the same order as before the command, since the two
    // strings are compared whole.
    const std::string after = h.ok("get_arrangement_info").dump() + h.ok("get_track_info", O({{"track_index", 0}})).dump();
    EXPECT_EQ(before, after) << "a refused command changed the set";
    EXPECT_FALSE(h.ok("get_session_info").at("can_undo").as_bool()) << "a refused command left an undo step";
  }
}

TEST(SimErrors, MalformedRequestsAreAnswered) {
  // Holds the entire request, so a case can leave out the type, give it the wrong JSON type or not
  // be an object at all.
  struct Case {
    Json request;
    const char* message;
    const char* why;
  };
  // A request that is not an object gets one message. An object whose type is absent, numeric or
  // empty gets another, so an empty string counts as no type rather than as an unknown command.
  const Case cases[] = {
      {JsonArray{1, 2}, "Request must be a JSON object", "an array"},
      {Json(7), "Request must be a JSON object", "a number"},
      {O({{"params", O({})}}), "Request has no command type", "no type"},
      {O({{"type", 3}}), "Request has no command type", "a numeric type"},
      {O({{"type", ""}}), "Request has no command type", "an empty type"},
  };
  // One harness can serve every case because none of these requests names a command that could run
  // and change the set.
  SimHarness h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Json reply = h.sim.handle(c.request).reply;
    EXPECT_EQ(reply.at("status"), Json("error"));
    EXPECT_EQ(reply.at("message"), Json(c.message));
  }
  // Params that are not an object count as none, as the bridge sends them.
  const Json reply = h.sim.handle(O({{"type", "get_session_info"}, {"params", JsonArray{}}})).reply;
  // get_session_info needs no params, so success here shows that the empty array was passed over
  // instead of being refused.
  EXPECT_EQ(reply.at("status"), Json("success"));
}

TEST(SimErrors, TheOnlyTrackCannotBeDeleted) {
  // The harness accepts a set description, here one with a single track. The default set has five,
  // and deleting track 0 from it is allowed.
  SimHarness h(O({{"tracks", JsonArray{O({{"name", "Solo"}})}}}));
  EXPECT_EQ(h.error("delete_track", O({{"track_index", 0}})), "Cannot delete the only track of a set");
}

}  // namespace
