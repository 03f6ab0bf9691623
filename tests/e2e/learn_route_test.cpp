// POST /api/learn against the real bridge and simulator: arming on a known set, parameters
// moved in "Live" (straight at the simulator) and what each poll reports, and failed reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/control_rig.h"

using namespace corvalink;

namespace {

using namespace testsupport;

Json J(const std::string& text) { return Json::parse(text); }

// `count` parameters named prefix1.., each at `value` within [min, max].
Json parameters(const char* prefix, int count, double value, double min, double max) {
  Json out = Json::array();
  for (int i = 1; i <= count; ++i) {
    out.push_back(JsonObject{{"name", prefix + std::to_string(i)}, {"value", value}, {"min", min}, {"max", max}});
  }
  return out;
}

// Synth: Operator (A1..A9 at 0.5 in 0..1) and Filter (B1..B9 at 0.25 in -1..2), each with its
// "Device On" switch first, so 10 parameters each; and a track without devices.
Json learn_set() {
  Json devices = JsonArray{JsonObject{{"name", "Operator"}, {"parameters", parameters("A", 9, 0.5, 0.0, 1.0)}},
                           JsonObject{{"name", "Filter"}, {"parameters", parameters("B", 9, 0.25, -1.0, 2.0)}}};
  Json tracks = JsonArray{JsonObject{{"name", "Synth"}, {"devices", devices}}, JsonObject{{"name", "Empty"}}};
  return JsonObject{{"name", "learn"}, {"tracks", tracks}};
}

constexpr const char* kB3Moved =
    R"({"ok":true,"result":{"found":true,"param":{"track_index":0,"device_index":1,"parameter_index":3,"param_index":3,
        "name":"B3","param_name":"B3","device_name":"Filter","track_name":"Synth","min":-1,"max":2,"value":0.26}}})";
constexpr const char* kA5Moved =
    R"({"ok":true,"result":{"found":true,"param":{"track_index":0,"device_index":0,"parameter_index":5,"param_index":5,
        "name":"A5","param_name":"A5","device_name":"Operator","track_name":"Synth","min":0,"max":1,"value":0.7}}})";
constexpr const char* kNotFound = R"({"ok":true,"result":{"found":false}})";
constexpr const char* kArmed = R"({"ok":true,"result":{"armed":true,"count":20}})";
constexpr const char* kReadFails = R"({"error":"Piste illisible","ok":false})";

// Rows run in order on one bridge: each may first move a parameter at the simulator or make
// its next track read fail, then sends one request.
TEST(LearnRoute, ArmThenPoll) {
  struct Case {
    const char* why;
    const char* move;  // set_device_parameter params, or nullptr
    bool fail_read;
    const char* body;
    int status;
    const char* answer;
  };
  const std::vector<Case> cases = {
      {"a poll before any arm finds nothing", nullptr, false, R"({"action":"poll"})", 200, kNotFound},
      {"arm records the 20 parameters of the two devices", nullptr, false, R"({"action":"arm"})", 200, kArmed},
      {"a move of 0.004 is not a move", R"({"track_index":0,"device_index":1,"parameter_index":3,"value":0.254})", false,
       R"({"action":"poll"})", 200, kNotFound},
      {"a move of 0.01 is, with the recorded names and range; no action polls",
       R"({"track_index":0,"device_index":1,"parameter_index":3,"value":0.26})", false, "{}", 200, kB3Moved},
      {"it stays reported; any other action polls", nullptr, false, R"({"action":"listen"})", 200, kB3Moved},
      {"of two moved parameters the first in set order", R"({"track_index":0,"device_index":0,"parameter_index":5,"value":0.7})",
       false, R"({"action":"poll"})", 200, kA5Moved},
      {"a set that cannot be read fails the poll", nullptr, true, R"({"action":"poll"})", 500, kReadFails},
      {"and fails the arm", nullptr, true, R"({"action":"arm"})", 500, kReadFails},
      {"which left the recording as it was", nullptr, false, R"({"action":"poll"})", 200, kA5Moved},
      {"a new arm records the values as they are now", nullptr, false, R"({"action":"arm"})", 200, kArmed},
      {"so nothing has moved since", nullptr, false, R"({"action":"poll"})", 200, kNotFound},
  };
  ControlRig rig;
  rig.sim.result("sim_load_set", Json(JsonObject{{"set", learn_set()}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.body) + ": " + c.why);
    if (c.move) rig.sim.result("set_device_parameter", J(c.move));
    if (c.fail_read) rig.sim.result("sim_fault", J(R"({"mode":"error","type":"get_track_info","message":"Piste illisible"})"));
    const HttpResponse r = rig.post("/api/learn", c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, J(c.answer).dump());
  }
}

}  // namespace
