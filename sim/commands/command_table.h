// The dispatcher's table: command name → handler, with how the command relates to undo.
// Each commands_*.cpp file adds one family of commands.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "json/json.h"
#include "live/live_protocol.h"
#include "sim/commands/activity.h"
#include "sim/server/faults.h"
#include "sim/set/history.h"
#include "sim/set/live_set.h"
#include "sim/commands/params.h"
#include "sim/data/sample_folder.h"

namespace corvalink::sim {

namespace live_cmd = corvalink::live_cmd;
namespace live_key = corvalink::live_key;

// Everything a handler may touch; the dispatcher holds its lock for the whole call.
struct CommandContext {
  LiveSet& set;
  double now;  // clock reading for this command, seconds
  History& history;
  Activity& activity;
  FaultPlan& faults;
  SampleFolder& samples;
  // A kChange handler clears this when the call is not an undo step: it turned out to change
  // nothing undo restores, or what it changes stays out of history (the transport, launching,
  // selection, undo and redo themselves).
  bool undoable = true;
};

enum class Kind {
  kRead,     // changes nothing at all: not the set (transport included), not the undo history
  kChange,   // changes the set: one undo step, unless the handler clears ctx.undoable
  kMove,     // a control move: consecutive moves of the same control merge into one undo step
  kControl,  // a "sim_" command for tests: not logged, never faulted, not undoable
};

// Returns the reply's "result"; throws CommandError for an error reply.
using Handler = Json (*)(CommandContext& ctx, const Params& params);

struct CommandEntry {
  Handler run;
  Kind kind;
};

using CommandTable = std::map<std::string, CommandEntry, std::less<>>;

// Every command the simulator answers.
const CommandTable& command_table();

// Registers `name`; throws std::logic_error naming the command when it is already in the table,
// so that two families can never both answer one command (the later would silently win).
void add_command(CommandTable& table, std::string_view name, CommandEntry entry);

void add_session_commands(CommandTable& table);
void add_track_commands(CommandTable& table);
void add_device_commands(CommandTable& table);
void add_browser_commands(CommandTable& table);
void add_clip_commands(CommandTable& table);
void add_automation_commands(CommandTable& table);
void add_arrangement_commands(CommandTable& table);
void add_arrangement_clip_commands(CommandTable& table);
void add_control_commands(CommandTable& table);

// The undo merge key of a kMove command: the command and the control it addresses.
std::string move_key(const std::string& type, const Json& params);

}  // namespace corvalink::sim
