// Simulator helpers for the snapshot and status tests, on top of SimProcess (sim_client.h):
// counting the Live commands it received, and failing one chosen command of a sequence.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include "json/json.h"
#include "support/sim_client.h"

namespace testsupport {
using namespace corvalink;
}  // namespace testsupport

namespace corvalink {
// GoogleTest prints a Json in failure messages as its text rather than its bytes (found by ADL).
inline void PrintTo(const Json& value, std::ostream* os) { *os << value.dump(); }
}  // namespace corvalink

namespace testsupport {

// Bridge environment that points its Live link at the simulator (TCP and UDP).
std::map<std::string, std::string> bridge_env_for(const SimProcess& sim);

// The simulator's command log ("sim_log"), emptied after reading when `clear`.
Json sim_command_log(SimProcess& sim, bool clear = false);
void sim_clear_log(SimProcess& sim);
// How many commands of `type` a log holds.
int sim_count(const Json& log, const std::string& type);

// Makes the command that arrives after the next `before` Live commands get `fault` (a
// "sim_fault" object without "count") instead of its normal reply; control commands do not count.
void sim_fault_after(SimProcess& sim, int before, Json fault);

}  // namespace testsupport
