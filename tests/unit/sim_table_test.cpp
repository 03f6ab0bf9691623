// The simulator's command table: how the families assemble it, and whether each command's kind
// tells the dispatcher the truth about what its handler changes.
#include "sim/commands/command_table.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "sim/data/demo_set.h"
#include "sim/set/set_loader.h"

using namespace corvalink;

namespace {

using corvalink::sim::Activity;
using corvalink::sim::CommandContext;
using corvalink::sim::CommandTable;
using corvalink::sim::FaultPlan;
using corvalink::sim::History;
using corvalink::sim::Kind;
using corvalink::sim::LiveSet;
using corvalink::sim::Params;
using corvalink::sim::SampleFolder;

Json O(JsonObject o) { return Json(std::move(o)); }

Json first_handler(CommandContext&, const Params&) { return Json("first"); }
Json second_handler(CommandContext&, const Params&) { return Json("second"); }

TEST(SimTable, BuildsWithOnlyTestCommandsAsControls) {
  const CommandTable* table = nullptr;
  ASSERT_NO_THROW(table = &corvalink::sim::command_table());
  EXPECT_FALSE(table->empty());
  for (const auto& [name, entry] : *table) {
    SCOPED_TRACE(name);
    EXPECT_NE(entry.run, nullptr);
    // The dispatcher logs and faults every command but the controls: a Live command marked as
    // one would escape both, and a "sim_" command not marked would be faulted like Live's.
    EXPECT_EQ(entry.kind == Kind::kControl, name.rfind("sim_", 0) == 0);
  }
}

TEST(SimTable, ACommandRegisteredTwiceIsRefused) {
  CommandTable table;
  corvalink::sim::add_command(table, "get_session_info", {first_handler, Kind::kRead});
  try {
    corvalink::sim::add_command(table, "get_session_info", {second_handler, Kind::kChange});
    ADD_FAILURE() << "a second registration was accepted";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("get_session_info"), std::string::npos) << e.what();
  }
  EXPECT_EQ(table.at("get_session_info").run, &first_handler) << "the first registration stands";
  EXPECT_EQ(table.at("get_session_info").kind, Kind::kRead);

  // Every family registers through the check: adding one twice is refused, as a clash between
  // two families would be.
  struct Family {
    void (*add)(CommandTable&);
    const char* name;
  };
  const Family families[] = {
      {corvalink::sim::add_session_commands, "session"},
      {corvalink::sim::add_track_commands, "tracks"},
      {corvalink::sim::add_device_commands, "devices"},
      {corvalink::sim::add_browser_commands, "browser"},
      {corvalink::sim::add_clip_commands, "clips"},
      {corvalink::sim::add_automation_commands, "automation"},
      {corvalink::sim::add_arrangement_commands, "arrangement"},
      {corvalink::sim::add_arrangement_clip_commands, "arrangement clips"},
      {corvalink::sim::add_control_commands, "test controls"},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    CommandTable t;
    f.add(t);
    EXPECT_FALSE(t.empty());
    EXPECT_THROW(f.add(t), std::logic_error);
  }
}

// Leaves one step to undo and one to redo, each a set different from `set`, so that a handler
// moving along the history would show in the set.
void give_history(History& history, LiveSet& set, double now) {
  LiveSet older = set;
  older.name = "older";
  LiveSet newer = set;
  newer.name = "newer";
  history.record(older, "", now);
  history.record(newer, "", now);
  history.undo(set, now);
}

// The dispatcher runs a kRead handler without a snapshot, so a read that changed anything would
// leave a change no undo step covers (and keep it even when it then fails). Each read runs on
// the demo set, stopped and playing, with typical params; a refused call must change nothing
// either.
TEST(SimTable, ReadsChangeNeitherTheSetNorItsHistory) {
  constexpr double kNow = 1000.0;
  SampleFolder samples;
  const LiveSet stopped = corvalink::sim::load_set(corvalink::sim::demo_set_description(), samples);
  // Playing, with a session clip launched over the arrangement and its automation overridden,
  // so that stopping, going back to the arrangement or re-enabling automation would show.
  LiveSet playing = stopped;
  playing.start(kNow - 4.0);
  playing.tracks[0].playing_slot = 0;
  playing.tracks[0].arrangement_overridden = true;
  playing.automation_overridden = true;
  playing.selected_track = 2;
  playing.metronome = true;
  playing.record_mode = true;

  struct Start {
    const LiveSet* set;
    const char* name;
  };
  const Start starts[] = {{&stopped, "stopped"}, {&playing, "playing"}};
  // None (toggles flip, indices default to 0), and two sets of params naming things the demo
  // has: track 1 is the bass with a clip in slot 1, track 0 the drums with an arrangement clip.
  const Json variants[] = {
      O({}),
      O({{"track_index", 1}, {"device_index", 0}, {"parameter_index", 1}, {"send_index", 1}, {"clip_index", 1},
         {"scene_index", 1}, {"time", 8.0}, {"value", 0.5}, {"volume", 0.5}, {"enabled", true}, {"action", "arm_on"},
         {"path", "instruments"}, {"name", "Probe"}}),
      O({{"track_index", 0}, {"device_index", 1}, {"clip_index", 0}, {"scene_index", 2}, {"time", 32.0},
         {"enabled", false}, {"action", "re_enable"}, {"target", "pan"}, {"steps", 4}, {"category_type", "all"}}),
  };

  std::map<std::string, int> answered;
  for (const auto& [name, entry] : corvalink::sim::command_table()) {
    if (entry.kind != Kind::kRead) continue;
    answered[name] = 0;
    for (const Start& start : starts) {
      for (const Json& params : variants) {
        SCOPED_TRACE(name + " " + params.dump() + " on the " + start.name + " demo set");
        LiveSet set = *start.set;
        History history;
        give_history(history, set, kNow);
        const LiveSet before = set;
        Activity activity;
        FaultPlan faults;
        CommandContext ctx{set, kNow, history, activity, faults, samples};
        try {
          entry.run(ctx, Params(params));
          ++answered[name];
        } catch (const std::exception&) {
          // Refused; what it left is checked all the same.
        }
        EXPECT_TRUE(set == before) << "a read changed the set";
        EXPECT_TRUE(history.state().can_undo) << "a read moved along the history";
        EXPECT_TRUE(history.state().can_redo) << "a read moved along, or cleared, the history";
      }
    }
  }
  EXPECT_FALSE(answered.empty());
  for (const auto& [name, count] : answered) {
    EXPECT_GT(count, 0) << name << " refused every call, so nothing above checked it";
  }
}

}  // namespace
