// Assembles the command table from the families, once.
#include "sim/command_table.h"

namespace corvalink::sim {

// The first call runs each family's add function on a local table; C++ initialises the static once
// even when threads race, and later calls return the same const table.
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

// The ':' between members keeps indices 1, 12 apart from 11, 2.
std::string move_key(const std::string& type, const Json& params) {
  std::string key = type;
  for (const char* member : {"track_index", "send_index", "device_index", "parameter_index"}) {
    key += ':';
    key += params.at(member).dump();
  }
  return key;
}

}  // namespace corvalink::sim
