// The dispatcher's test controls: the command log, statistics and faults, and which requests
// they see.
#include <gtest/gtest.h>

#include "support/sim_model.h"

using namespace corvalink;


namespace {

using corvalink::sim::FaultMode;
using testsupport::sim_json_at;
using testsupport::SimHarness;

// Each test drives its own in-process simulator through SimHarness: ok sends a command that must
// succeed and gives back its result, and error sends one that must be refused and gives back the
// message. Commands whose names start with sim_ steer or inspect the dispatcher, while the others
// act on the set and are logged, counted and exposed to faults. A fault is set first and spent by
// later Live commands, so the order of calls within a test decides which reply is hit. Where the
// chosen fault itself matters, the test calls sim.handle and reads the reply and the fault side by
// side.
Json O(JsonObject o) { return Json(std::move(o)); }

TEST(SimDispatch, LogListsLiveCommandsInOrder) {
  SimHarness h;
  h.ok("get_session_info");
  h.ok("set_track_volume", O({{"track_index", 1}, {"volume", 0.5}}));
  h.error("nope", O({{"x", 1}}));
  const Json expected = JsonArray{O({{"type", "get_session_info"}, {"params", O({})}}),
                                  O({{"type", "set_track_volume"}, {"params", O({{"track_index", 1}, {"volume", 0.5}})}}),
                                  O({{"type", "nope"}, {"params", O({{"x", 1}})}})};
  // The reply carries the entries as they stood before clearing; only the next sim_log comes back
  // empty.
  EXPECT_EQ(h.ok("sim_log", O({{"clear", true}})), expected) << "unknown commands are logged, sim_ commands are not";
  EXPECT_EQ(h.ok("sim_log"), Json(JsonArray{})) << "cleared";
  h.ok("get_session_info");
  h.ok("sim_reset_log");
  EXPECT_EQ(h.ok("sim_log").size(), 0u);

  const Json stats = h.ok("sim_stats");
  // One call came before the log was cleared and one after, so the count of 2 shows that clearing
  // the log leaves the statistics alone.
  EXPECT_EQ(sim_json_at(stats, "commands/get_session_info"), Json(2));
  // Two get_session_info, one set_track_volume and the refused "nope" make 4. The sim_ calls in
  // between add nothing.
  EXPECT_EQ(stats.at("total_commands"), Json(4));
}

TEST(SimDispatch, FaultsApplyToTheNextRepliesOnly) {
  SimHarness h;
  h.ok("sim_fault", O({{"mode", "error"}, {"message", "Live is busy"}, {"count", 2}}));
  EXPECT_EQ(h.error("set_track_mute", O({{"track_index", 0}, {"mute", true}})), "Live is busy");
  h.ok("sim_stats");  // control commands neither consume nor suffer faults
  EXPECT_EQ(h.error("get_session_info"), "Live is busy");
  // The count of 2 was spent on set_track_mute and get_session_info, so this third Live command
  // gets through. Mute still being false shows that the faulted command never touched the track.
  EXPECT_EQ(h.ok("get_track_info", O({{"track_index", 0}})).at("mute"), Json(false)) << "an error fault runs nothing";

  // "after" lets that many Live commands through first; control commands are not counted.
  h.ok("sim_fault", O({{"mode", "error"}, {"message", "third"}, {"after", 2}}));
  h.ok("get_session_info");
  h.ok("sim_log");
  h.ok("get_track_info", O({{"track_index", 0}}));
  // get_session_info and get_track_info used up the "after" of 2, with sim_log not counted. This
  // call takes the one fault, and the next succeeds again.
  EXPECT_EQ(h.error("get_session_info"), "third");
  h.ok("get_session_info");

  struct Case {
    Json fault;
    FaultMode mode;
    // Serves two checks: whether a reply object comes back and whether the command took effect.
    // Only drop expects neither.
    bool replies;
    const char* why;
  };
  const Case cases[] = {
      {O({{"mode", "slow"}, {"delay_ms", 5}}), FaultMode::kSlow, true, "slow"},
      {O({{"mode", "split"}, {"pieces", 3}}), FaultMode::kSplit, true, "split"},
      {O({{"mode", "oversized"}, {"bytes", 1000}}), FaultMode::kOversized, true, "oversized"},
      {O({{"mode", "never_complete"}}), FaultMode::kNeverComplete, true, "never complete"},
      {O({{"mode", "trailing_garbage"}}), FaultMode::kTrailingGarbage, true, "trailing garbage"},
      {O({{"mode", "drop"}}), FaultMode::kDrop, false, "drop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    h.ok("sim_fault", c.fault);
    auto out = h.sim.handle(O({{"type", "set_track_solo"}, {"params", O({{"track_index", 1}, {"solo", true}})}}));
    EXPECT_EQ(out.fault.mode, c.mode);
    EXPECT_EQ(out.reply.is_object(), c.replies);
    EXPECT_EQ(h.ok("get_track_info", O({{"track_index", 1}})).at("solo"), Json(c.replies)) << "wire faults still run the command";
    // Solo must be off again before the next case; otherwise the drop case would find it on from
    // the case before and fail.
    h.ok("set_track_solo", O({{"track_index", 1}, {"solo", false}}));
    EXPECT_EQ(h.sim.handle(O({{"type", "get_session_info"}})).fault.mode, FaultMode::kNone) << "count defaults to 1";
  }
}

TEST(SimDispatch, FaultParamsAreBounded) {
  SimHarness h;
  EXPECT_EQ(h.error("sim_fault", O({{"mode", "slow"}, {"delay_ms", 600000}})), "delay_ms must be between 0 and 60000");
  EXPECT_EQ(h.error("sim_fault", O({{"mode", "split"}, {"pieces", 0}})), "pieces must be between 1 and 1000");
  EXPECT_EQ(h.error("sim_fault", O({{"mode", "error"}, {"count", -1}})), "count must be between 0 and 100000");
  EXPECT_EQ(h.error("sim_fault", O({{"mode", "error"}, {"after", -1}})), "after must be between 0 and 100000");
  h.ok("sim_fault", O({{"mode", "error"}, {"count", 5}}));
  // Mode "none" discards the five errors still pending, which is why the next command succeeds.
  h.ok("sim_fault", O({{"mode", "none"}}));
  h.ok("get_session_info");
}

}  // namespace
