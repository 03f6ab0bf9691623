// Simulator helpers for the snapshot and status tests, on top of SimProcess (sim_client.h):
// counting the Live commands it received, and failing one chosen command of a sequence.
#pragma once

#include <chrono>
#include <map>
#include <ostream>
#include <string>
#include <thread>

#include "json/json.h"
#include "support/sim_client.h"

// GoogleTest prints a Json in failure messages as its text rather than its bytes.
inline void PrintTo(const Json& value, std::ostream* os) { *os << value.dump(); }

namespace testsupport {

// Bridge environment that points its Live link at the simulator (TCP and UDP).
std::map<std::string, std::string> bridge_env_for(const SimProcess& sim);

// The simulator's command log ("sim_log"), emptied after reading when `clear`.
Json sim_command_log(SimProcess& sim, bool clear = false);
void sim_clear_log(SimProcess& sim);
// How many commands of `type` a log holds.
int sim_count(const Json& log, const std::string& type);

// Makes the command that arrives after the next `before` commands (counted from the moment
// this is made; the sim log is cleared first) get `fault` instead of its normal reply. The
// simulator's faults apply to the next replies in order, so the `before` commands are held back
// by a "slow" fault long enough for a watcher thread to arm `fault` as soon as the log shows
// the last of them.
class SimFaultAfter {
 public:
  SimFaultAfter(SimProcess& sim, int before, Json fault,
                std::chrono::milliseconds hold = std::chrono::milliseconds(1000));
  ~SimFaultAfter();
  SimFaultAfter(const SimFaultAfter&) = delete;
  SimFaultAfter& operator=(const SimFaultAfter&) = delete;

  // Whether the fault was armed in time (the watcher saw the `before` commands).
  bool armed();

 private:
  std::thread watcher_;
  bool armed_ = false;
};

}  // namespace testsupport
