// Assembles the command table from the families, once.
#include "sim/commands/command_table.h"

#include <stdexcept>

namespace corvalink::sim {

// Registers handlers by name and hands out one shared table, built on the first call to
// command_table(). emplace leaves an existing entry untouched and reports false, which add_command
// turns into the exception.
void add_command(CommandTable& table, std::string_view name, CommandEntry entry) {
  if (!table.emplace(std::string(name), entry).second) {
    throw std::logic_error("Command registered twice: " + std::string(name));
  }
}

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    add_session_commands(t);
    add_track_commands(t);
    add_device_commands(t);
    add_browser_commands(t);
    add_clip_commands(t);
    add_automation_commands(t);
    add_arrangement_commands(t);
    add_arrangement_clip_commands(t);
    add_control_commands(t);
    return t;
  }();
  return table;
}

// Track 1, send 0, device 2, parameter 5 gives the type followed by ":1:0:2:5"; the fixed order
// makes equal controls give equal keys.
std::string move_key(const std::string& type, const Json& params) {
  std::string key = type;
  for (std::string_view member :
       {live_key::kTrackIndex, live_key::kSendIndex, live_key::kDeviceIndex, live_key::kParameterIndex}) {
    key += ':';
    key += params.at(member).dump();
  }
  return key;
}

}  // namespace corvalink::sim
