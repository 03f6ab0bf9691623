// In-process simulator harness for unit tests.
#include "support/sim_model.h"

#include <gtest/gtest.h>

#include "sim/data/demo_set.h"

using namespace corvalink;

namespace testsupport {

SimHarness::SimHarness(const Json& description) {
  sim.load(description.is_null() ? corvalink::sim::demo_set_description() : description);
  sim.set_clock([c = clock] { return *c; });
}

Json SimHarness::ok(const std::string& type, const Json& params) {
  const Json reply = sim.command(type, params);
  EXPECT_EQ(reply.at("status").as_string(), "success") << type << " " << params.dump() << " → " << reply.dump();
  return reply.at("result");
}

std::string SimHarness::error(const std::string& type, const Json& params) {
  const Json reply = sim.command(type, params);
  EXPECT_EQ(reply.at("status").as_string(), "error") << type << " " << params.dump() << " → " << reply.dump();
  return reply.at("message").as_string();
}

const Json& sim_json_at(const Json& value, const std::string& path) {
  static const Json null_value;
  const Json* at = &value;
  std::size_t start = 0;
  while (start <= path.size() && !path.empty()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string step = path.substr(start, slash - start);
    if (at->is_array()) {
      const std::size_t i = std::stoul(step);
      if (i >= at->size()) return null_value;
      at = &at->get_array()[i];
    } else {
      at = &at->at(step);
    }
    start = slash + 1;
  }
  return *at;
}

}  // namespace testsupport
