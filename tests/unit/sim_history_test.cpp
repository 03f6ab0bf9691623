// Undo and redo over the simulator's set: steps in order, merged control moves, redo cleared
// by a new change, and the transport left alone.
#include <gtest/gtest.h>

#include "support/sim_model.h"

using namespace corvalink;


namespace {

using testsupport::SimHarness;

// Commands that edit the set push undo steps, and these tests walk the undo and redo stacks by
// sending undo and redo like any other command, then reading the tracks back. The starting values
// they expect, such as volume 0.78 on track 1, come from the default set. Time comes from the
// harness clock, which the tests move by hand: it decides whether two moves of one control merge
// and how far the song position has run. Transport, launching and selection commands must pass
// through without touching either stack.
Json O(JsonObject o) { return Json(std::move(o)); }

// Asks again on each call, so the checks see the state after the latest undo or redo. Reading adds
// no step of its own, which lets it sit between undos.
Json track(SimHarness& h, int i) { return h.ok("get_track_info", O({{"track_index", i}})); }

TEST(SimHistory, UndoStepsBackInOrderAndRedoReplays) {
  SimHarness h;
  h.ok("set_track_volume", O({{"track_index", 1}, {"volume", 0.3}}));
  h.ok("set_track_name", O({{"track_index", 1}, {"name", "Sub"}}));

  EXPECT_EQ(h.ok("undo").at("undone"), Json(true));
  EXPECT_EQ(track(h, 1).at("name"), Json("Bass"));
  // The rename was the last step, so the first undo takes back only that and the earlier volume
  // change still stands.
  EXPECT_EQ(track(h, 1).at("volume").as_number(), 0.3);
  h.ok("undo");
  EXPECT_EQ(track(h, 1).at("volume").as_number(), 0.78);
  EXPECT_EQ(h.ok("undo").at("undone"), Json(false)) << "nothing left to undo";

  h.ok("redo");
  EXPECT_EQ(track(h, 1).at("volume").as_number(), 0.3);
  h.ok("redo");
  EXPECT_EQ(track(h, 1).at("name"), Json("Sub"));
  EXPECT_EQ(h.ok("redo").at("redone"), Json(false));
}

TEST(SimHistory, StructuralChangesUndo) {
  SimHarness h;
  // With Drums gone, Bass moves from index 1 to 0, so the clip is created on Bass. The undos must
  // run in reverse: first the clip goes from index 0, then Drums returns and pushes Bass back to
  // index 1, where slot 0 must be empty.
  h.ok("delete_track", O({{"track_index", 0}}));
  h.ok("create_clip", O({{"track_index", 0}, {"clip_index", 0}, {"length", 2}}));
  h.ok("undo");
  h.ok("undo");
  EXPECT_EQ(h.ok("get_session_info").at("track_count"), Json(5));
  EXPECT_EQ(track(h, 0).at("name"), Json("Drums"));
  EXPECT_EQ(track(h, 1).at("clip_slots").get_array()[0].at("has_clip"), Json(false));
}

TEST(SimHistory, MovesOfOneControlMergeIntoOneStep) {
  SimHarness h;
  // All three moves happen at the same clock time on the same control, which is what lets them
  // merge.
  for (double v : {0.1, 0.2, 0.3}) h.ok("set_track_volume", O({{"track_index", 2}, {"volume", v}}));
  h.ok("set_track_volume", O({{"track_index", 3}, {"volume", 0.4}}));
  h.ok("undo");
  EXPECT_EQ(track(h, 3).at("volume").as_number(), 0.62) << "another control is its own step";
  EXPECT_EQ(track(h, 2).at("volume").as_number(), 0.3);
  h.ok("undo");
  EXPECT_EQ(track(h, 2).at("volume").as_number(), 0.7) << "the three moves undo together";

  // Moves far apart in time are separate steps.
  h.ok("set_track_volume", O({{"track_index", 2}, {"volume", 0.1}}));
  *h.clock += 5.0;
  h.ok("set_track_volume", O({{"track_index", 2}, {"volume", 0.2}}));
  h.ok("undo");
  // The clock moved 5 seconds between the two moves, so undo returns to 0.1. Had they merged, it
  // would go back to 0.7.
  EXPECT_EQ(track(h, 2).at("volume").as_number(), 0.1);
}

TEST(SimHistory, ANewChangeClearsRedo) {
  SimHarness h;
  h.ok("set_track_mute", O({{"track_index", 0}, {"mute", true}}));
  h.ok("undo");
  h.ok("set_track_solo", O({{"track_index", 0}, {"solo", true}}));
  // The undone mute was waiting on the redo stack until the solo change was recorded. Replaying it
  // now would mix two lines of history.
  EXPECT_EQ(h.ok("redo").at("redone"), Json(false));
  EXPECT_EQ(track(h, 0).at("mute"), Json(false));
}

TEST(SimHistory, UndoLeavesTheTransportRunning) {
  SimHarness h;
  h.ok("set_tempo", O({{"tempo", 60.0}}));
  h.ok("start_playback");
  *h.clock += 4.0;  // 4 beats at 60 BPM
  h.ok("undo");     // back to the demo's 124 BPM, from here on
  *h.clock += 1.5;  // 3.1 beats at 124 BPM
  const Json s = h.ok("get_session_info");
  EXPECT_EQ(s.at("is_playing"), Json(true));
  EXPECT_EQ(s.at("tempo").as_number(), 124.0);
  // 4 s at 60 BPM is 4 beats and 1.5 s at 124 BPM is 3.1, giving 7.1. The beats already played
  // must be kept when undo changes the tempo; counting all 5.5 s at 124 BPM would give about
  // 11.37.
  EXPECT_NEAR(s.at("current_song_time").as_number(), 7.1, 1e-9);
}

// Changes kept out of history: they leave no step of their own, and neither clear the redo
// stack nor take the place of the step before them.
TEST(SimHistory, TransportLaunchingAndSelectionLeaveNoStep) {
  struct Row {
    const char* command;
    Json params;
  };
  const Row rows[] = {
      {"start_playback", O({})},
      {"stop_playback", O({})},
      {"set_song_time", O({{"time", 16.0}})},
      {"set_metronome", O({{"enabled", true}})},
      {"set_record_mode", O({{"enabled", true}})},
      {"fire_clip", O({{"track_index", 1}, {"clip_index", 1}})},
      {"stop_clip", O({{"track_index", 0}, {"clip_index", 0}})},
      {"back_to_arranger", O({})},
      {"select_track", O({{"track_index", 3}})},
      {"automation_transport", O({{"action", "arm_toggle"}})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    SimHarness h;
    h.ok("set_track_name", O({{"track_index", 1}, {"name", "Sub"}}));
    h.ok("set_track_mute", O({{"track_index", 1}, {"mute", true}}));
    // Leaves exactly one step on each stack: the rename to undo and the mute to redo. The command
    // under test then has both to disturb.
    h.ok("undo");
    h.ok(r.command, r.params);
    const Json s = h.ok("get_session_info");
    EXPECT_EQ(s.at("can_redo"), Json(true)) << "the command cleared redo, as a new step does";
    h.ok("undo");
    EXPECT_EQ(track(h, 1).at("name"), Json("Bass")) << "undo took back the command instead of the rename";
    // The rename was the only step left, so a further one here could only have come from the
    // command under test.
    EXPECT_EQ(h.ok("get_session_info").at("can_undo"), Json(false));
  }
}

}  // namespace
