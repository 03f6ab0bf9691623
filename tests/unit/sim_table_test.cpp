// The simulator's command table: how the families assemble it.
#include "sim/command_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using corvalink_sim::CommandContext;
using corvalink_sim::CommandTable;
using corvalink_sim::Kind;
using corvalink_sim::Params;

Json first_handler(CommandContext&, const Params&) { return Json("first"); }
Json second_handler(CommandContext&, const Params&) { return Json("second"); }

TEST(SimTable, BuildsWithOnlyTestCommandsAsControls) {
  const CommandTable* table = nullptr;
  ASSERT_NO_THROW(table = &corvalink_sim::command_table());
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
  corvalink_sim::add_command(table, "get_session_info", {first_handler, Kind::kRead});
  try {
    corvalink_sim::add_command(table, "get_session_info", {second_handler, Kind::kChange});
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
      {corvalink_sim::add_session_commands, "session"},
      {corvalink_sim::add_track_commands, "tracks"},
      {corvalink_sim::add_device_commands, "devices"},
      {corvalink_sim::add_browser_commands, "browser"},
      {corvalink_sim::add_clip_commands, "clips"},
      {corvalink_sim::add_automation_commands, "automation"},
      {corvalink_sim::add_arrangement_commands, "arrangement"},
      {corvalink_sim::add_arrangement_clip_commands, "arrangement clips"},
      {corvalink_sim::add_control_commands, "test controls"},
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    CommandTable t;
    f.add(t);
    EXPECT_FALSE(t.empty());
    EXPECT_THROW(f.add(t), std::logic_error);
  }
}

}  // namespace
