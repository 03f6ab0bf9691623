// Learn's reading of a full snapshot: what "arm" records from members of any type, and which
// moved parameter a poll reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/learn_walk.h"

using namespace corvalink;

namespace {

Json J(const char* text) { return Json::parse(text); }

// Flattens all nine fields of a recorded parameter into one object, so that a single text
// comparison in the test below checks every field and a failure prints them together.
Json as_json(const LearnSnap& s) {
  return JsonObject{{"t", s.track_index}, {"d", s.device_index}, {"p", s.param_index}, {"value", s.value}, {"min", s.min},
                    {"max", s.max},       {"name", s.name},       {"device", s.device_name}, {"track", s.track_name}};
}

TEST(LearnWalk, RecordsTheLoadedParametersWithTheirDefaults) {
  // Bass lists a parameter under "devices", which must not be recorded, and two under "racks". In
  // track 2 the index 2.7 is read as 2, and the device whose "parameters" is text gives no row,
  // while the empty parameter object gives one made of defaults. Track 3 and the bare 5 give none,
  // which leaves 2 + 1 + 1 = 4 rows.
  const Json snapshot = J(R"({"tracks":[
      {"index":1,"name":"Bass","devices":[{"device_index":0,"name":"Listed only","parameters":[{"index":0}]}],
       "racks":[{"device_index":2,"device_name":"Sat X","name":"Saturator","parameters":[
         {"index":0,"name":"Device On","value":1,"min":0,"max":1},{"index":"3","value":"x","name":4}]}]},
      {"index":2.7,"name":7,"racks":[{"device_index":true,"name":"Comp","parameters":[{"index":1.9,"value":2,"min":-3}]},
                                     {"name":5,"parameters":"none"},{"parameters":[{}]}]},
      {"index":3,"racks":"none"},
      5]})");
  struct Row {
    const char* why;
    const char* expected;
  };
  const Row rows[] = {
      {"members as given; device_name before name",
       R"({"d":2,"device":"Sat X","max":1,"min":0,"name":"Device On","p":0,"t":1,"track":"Bass","value":1})"},
      {"odd types: index 0, value and min 0, max 1, no name",
       R"({"d":2,"device":"Sat X","max":1,"min":0,"name":"","p":0,"t":1,"track":"Bass","value":0})"},
      {"a double index truncated, a boolean as 1, the device's name, the track named Track",
       R"({"d":1,"device":"Comp","max":1,"min":-3,"name":"","p":1,"t":2,"track":"Track","value":2})"},
      {"a device with nothing usable: index 0, named Device",
       R"({"d":0,"device":"Device","max":1,"min":0,"name":"","p":0,"t":2,"track":"Track","value":0})"},
  };
  const std::vector<LearnSnap> recorded = record_parameters(snapshot);
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(recorded.size(), std::size(rows)) << "only the devices under racks, and only their parameter lists";
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    SCOPED_TRACE(rows[i].why);
    // The expected text is parsed and dumped again, so both sides get the same member order and
    // number format.
    EXPECT_EQ(as_json(recorded[i]).dump(), J(rows[i].expected).dump());
  }
}

// One track: device 0 with parameters 1 ("A") and 2 ("B"), device `second` with parameter 1 ("C").
Json set_with(double a, double b, double c, int second = 1) {
  // Minimum and maximum are left out, so a recording of these takes the defaults 0 and 1.
  auto param = [](int index, const char* name, double value) {
    return Json(JsonObject{{"index", index}, {"name", name}, {"value", value}});
  };
  // Both devices have a parameter 1, so a match on the parameter index alone would confuse "A"
  // with "C".
  Json racks = JsonArray{JsonObject{{"device_index", 0}, {"name", "Op"}, {"parameters", JsonArray{param(1, "A", a), param(2, "B", b)}}},
                         JsonObject{{"device_index", second}, {"name", "Flt"}, {"parameters", JsonArray{param(1, "C", c)}}}};
  return JsonObject{{"tracks", JsonArray{JsonObject{{"index", 0}, {"name", "Synth"}, {"racks", racks}}}}};
}

TEST(LearnWalk, ReportsTheFirstParameterThatMovedPastTheThreshold) {
  struct Case {
    const char* why;
    Json now;
    const char* found;  // the reported name; nullptr: nothing
  };
  // In the last case "C" goes from 0 to 0.9 but sits on device 2, while the recording has it on
  // device 1, so there is nothing to compare it with.
  const Case cases[] = {
      {"nothing moved", set_with(0, 0, 0), nullptr},
      {"exactly the threshold is not a move", set_with(kLearnMoveThreshold, 0, 0), nullptr},
      {"just past it is", set_with(0.0051, 0, 0), "A"},
      {"a move down counts the same", set_with(0, -0.006, 0), "B"},
      {"the first in snapshot order wins over a larger move later", set_with(0, 0.3, 0.9), "B"},
      {"a device now at another index is no longer the recorded one", set_with(0, 0, 0.9, 2), nullptr},
  };
  // Everything is recorded at 0, so each value in the table is also the distance moved, and the
  // exact-threshold case suffers no rounding from a subtraction.
  const std::vector<LearnSnap> recording = record_parameters(set_with(0, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<Json> moved = first_moved(c.now, recording);
    // Checked before the name is read; if something is reported unexpectedly, the message shows
    // what it was.
    ASSERT_EQ(moved.has_value(), c.found != nullptr) << (moved ? moved->dump() : "");
    if (moved) {
      EXPECT_EQ(moved->at("name"), Json(c.found));
    }
  }
  EXPECT_FALSE(first_moved(set_with(1, 1, 1), {})) << "an empty recording finds nothing";
}

}  // namespace
