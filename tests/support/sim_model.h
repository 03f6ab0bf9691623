// Helpers for unit tests that drive the simulator's model and dispatcher in-process.
#pragma once

#include <memory>
#include <string>

#include "json/json.h"
#include "sim/commands/simulator.h"

namespace testsupport {
using namespace corvalink;
}  // namespace testsupport

namespace testsupport {

// A simulator holding `description` (the demo set by default) on a clock that stands still at
// `*clock` seconds until the test moves it.
struct SimHarness {
  explicit SimHarness(const Json& description = Json());
  // The result of a command that must succeed (a test failure otherwise).
  Json ok(const std::string& type, const Json& params = Json::object());
  // The message of a command that must fail (a test failure otherwise).
  std::string error(const std::string& type, const Json& params = Json::object());

  std::shared_ptr<double> clock = std::make_shared<double>(1000.0);
  corvalink::sim::Simulator sim;
};

// The member at "a/0/b" (object keys, array indices); null when any step is missing.
const Json& sim_json_at(const Json& value, const std::string& path);

}  // namespace testsupport
