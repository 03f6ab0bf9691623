// Command-log counting and the delayed fault of sim.h.
#include "support/sim.h"


namespace testsupport {

std::map<std::string, std::string> bridge_env_for(const SimProcess& sim) {
  return {{"ABLETON_HOST", "127.0.0.1"},
          {"ABLETON_PORT", std::to_string(sim.tcp_port())},
          {"ABLETON_UDP_PORT", std::to_string(sim.udp_port())}};
}

Json sim_command_log(SimProcess& sim, bool clear) {
  Json params = Json::object();
  if (clear) params["clear"] = true;
  return sim.result("sim_log", params);
}

void sim_clear_log(SimProcess& sim) { sim_command_log(sim, true); }

int sim_count(const Json& log, const std::string& type) {
  int n = 0;
  if (!log.is_array()) return 0;
  for (const Json& entry : log.get_array()) {
    if (entry.at("type").as_string_or("") == type) ++n;
  }
  return n;
}

void sim_fault_after(SimProcess& sim, int before, Json fault) {
  fault["after"] = before;
  fault["count"] = 1;
  sim.result("sim_fault", fault);
}

}  // namespace testsupport
