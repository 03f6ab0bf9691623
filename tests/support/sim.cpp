// Command-log counting and the delayed fault of sim.h.
#include "support/sim.h"

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// Long enough for any build under test to reach the chosen command.
constexpr std::chrono::seconds kWatchDeadline{30};

Json fault_params(Json fault, int count) {
  fault["count"] = count;
  return fault;
}

}  // namespace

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

SimFaultAfter::SimFaultAfter(SimProcess& sim, int before, Json fault, std::chrono::milliseconds hold) {
  sim_clear_log(sim);
  if (before == 0) {
    sim.result("sim_fault", fault_params(std::move(fault), 1));
    armed_ = true;
    return;
  }
  Json slow = JsonObject{{"mode", "slow"}, {"delay_ms", static_cast<int>(hold.count())}, {"count", before}};
  sim.result("sim_fault", slow);
  watcher_ = std::thread([this, &sim, before, fault = std::move(fault)]() mutable {
    // The watcher talks to the simulator on its own connections; SimProcess::result opens one
    // per call, so it does not share a socket with the test thread.
    const bool seen = sim_eventually(
        [&] {
          const Json log = sim.result("sim_log", Json::object());
          return log.is_array() && static_cast<int>(log.size()) >= before;
        },
        kWatchDeadline);
    if (!seen) return;
    sim.result("sim_fault", fault_params(std::move(fault), 1));
    armed_ = true;
  });
}

SimFaultAfter::~SimFaultAfter() {
  if (watcher_.joinable()) watcher_.join();
}

bool SimFaultAfter::armed() {
  if (watcher_.joinable()) watcher_.join();
  return armed_;
}

}  // namespace testsupport
