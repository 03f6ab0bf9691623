// The snapshot's member rules against what a control script may send, including the odd types
// and missing members the simulator never produces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/snapshot.h"

using namespace corvalink;

namespace {

// Feeds hand-written JSON straight to the functions that build a snapshot's tracks and devices,
// with no simulator or connection. Most tests are tables: a row holds the raw input, the member to
// look at and the value it must have, and SCOPED_TRACE names the row when a check fails. Tracks
// come from track_object through track_of. Devices take two steps in order, since device_object
// builds them unloaded and load_device_parameters then fills that same object in place.
Json J(const char* text) { return Json::parse(text); }

// The two empty arrays stand in for the remaining arguments, which these tests do not vary. The
// index matters to rows without a usable name, where it becomes part of the default.
Json track_of(const Json& info, std::int64_t index = 0) { return track_object(info, index, Json::array(), Json::array()); }

// Each element holds its own position, so comparing one element after a cut shows both where the
// cut fell and that the order was kept.
JsonArray numbered(int n, const char* member) {
  JsonArray a;
  for (int i = 0; i < n; ++i) a.push_back(JsonObject{{member, i}});
  return a;
}

// One row checks a single member. An expected value of Json() means the member must be present and
// null, which differs from being absent.
struct TrackCase {
  const char* why;
  Json info;
  std::int64_t index;
  const char* member;
  Json expected;
};

TEST(SnapshotMembers, TrackMembers) {
  // The computed dB rows fit a slope of 40 dB per unit of fader around 0.85: (0.5 - 0.85) * 40 =
  // -14, and (0.00011 - 0.85) * 40 = -33.9956, which rounds to -34.0. The closed fader does not
  // follow that line, which would give -34 as well; it jumps to -70.
  const std::vector<TrackCase> cases = {
      {"no name: the position gives it", J(R"({})"), 3, "name", Json("Track 3")},
      {"the first track is numbered 0, not 1", J(R"({"name":7})"), 0, "name", Json("Track 0")},
      {"a non-object info takes every default", J("[1,2]"), 2, "name", Json("Track 2")},
      {"unity gain is 0 dB", J(R"({"volume":0.85})"), 0, "volume_db", Json(0.0)},
      {"a closed fader is the floor", J(R"({"volume":0.0})"), 0, "volume_db", Json(-70.0)},
      {"just above the floor is computed, not the floor", J(R"({"volume":0.00011})"), 0, "volume_db", Json(-34.0)},
      {"half way down, rounded to one decimal", J(R"({"volume":0.5})"), 0, "volume_db", Json(-14.0)},
      {"an integer volume_db is used as a double, not recomputed", J(R"({"volume":0.5,"volume_db":-6})"), 0,
       "volume_db", Json(-6.0)},
      {"a string volume_db is ignored and the dB computed", J(R"({"volume":0.5,"volume_db":"-6"})"), 0,
       "volume_db", Json(-14.0)},
      {"no volume: the default fader position", J(R"({})"), 0, "volume", Json(0.85)},
      {"an integer volume becomes a double", J(R"({"volume":1})"), 0, "volume", Json(1.0)},
      {"a boolean volume is not a number", J(R"({"volume":true})"), 0, "volume", Json(0.85)},
      {"panning defaults to centre", J(R"({"panning":"left"})"), 0, "panning", Json(0.0)},
      {"a non-zero integer mute is on", J(R"({"mute":2})"), 0, "mute", Json(true)},
      {"a string mute is off", J(R"({"mute":"true"})"), 0, "mute", Json(false)},
      {"is_group as an integer", J(R"({"is_group":1,"is_group_track":false})"), 0, "is_group", Json(true)},
      {"an explicit false is_group wins over is_group_track", J(R"({"is_group":false,"is_group_track":true})"), 0,
       "is_group", Json(false)},
      {"a string is_group falls back to is_group_track", J(R"({"is_group":"yes","is_group_track":1})"), 0,
       "is_group", Json(true)},
      {"volume_str copied whatever its type", J(R"({"volume_str":[1]})"), 0, "volume_str", J("[1]")},
      {"volume_str null when absent", J(R"({})"), 0, "volume_str", Json()},
      {"color copied", J(R"({"color":16711680})"), 0, "color", Json(16711680)},
      {"sends that are not an array become empty", J(R"({"sends":{"a":1}})"), 0, "sends", Json::array()},
      {"clip_slots that are not an array become empty", J(R"({"clip_slots":"x"})"), 0, "clip_slots",
       Json::array()},
      {"a null group_track_index is still copied", J(R"({"group_track_index":null})"), 0, "group_track_index",
       Json()},
  };
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.why);
    const Json t = track_of(c.info, c.index);
    // Presence is asserted before the value, so a row that expects null cannot pass on a member
    // left out. As an ASSERT it also ends the test, and the rows after it do not run.
    ASSERT_TRUE(t.get_object().count(c.member)) << t.dump();
    EXPECT_EQ(t.at(c.member), c.expected) << t.at(c.member).dump();
  }
}

// Together with the null row of the table above, this fixes three outcomes: no member in gives no
// member out, null stays null, and a number is copied. Code that reads a track must therefore
// allow for the member being missing.
TEST(SnapshotMembers, GroupTrackIndexIsAbsentWhenTheScriptGivesNone) {
  EXPECT_FALSE(track_of(J(R"({"name":"A"})")).get_object().count("group_track_index"));
  EXPECT_EQ(track_of(J(R"({"group_track_index":2})")).at("group_track_index"), Json(2));
}

TEST(SnapshotMembers, ClipSlotsKeepTheFirst64InOrder) {
  Json info = Json::object();
  // 70 slots go in and 64 stay, so slots 64 to 69 are dropped.
  info["clip_slots"] = Json(numbered(70, "slot"));
  const Json t = track_of(info);
  ASSERT_EQ(t.at("clip_slots").size(), kSnapshotMaxClipSlots);
  EXPECT_EQ(t.at("clip_slots").get_array().front(), info.at("clip_slots").get_array().front());
  // The last slot kept is number 63. This index is written out, so a change to
  // kSnapshotMaxClipSlots needs a change here, and an input that is still longer than the cap.
  EXPECT_EQ(t.at("clip_slots").get_array().back(), info.at("clip_slots").get_array()[63]);
}

struct DeviceCase {
  const char* why;
  Json dev;
  const char* member;
  Json expected;
};

TEST(SnapshotMembers, DeviceMembers) {
  // Odd types never raise an error in these rows: each one gives a usable value, such as 2 for an
  // index of 2.7 or an empty string for a numeric name.
  const std::vector<DeviceCase> cases = {
      {"a double index is truncated", J(R"({"index":2.7})"), "device_index", Json(2)},
      {"a boolean index reads 0/1", J(R"({"index":true})"), "device_index", Json(1)},
      {"a string index reads 0", J(R"({"index":"4"})"), "device_index", Json(0)},
      {"a non-string name reads empty", J(R"({"name":5})"), "name", Json("")},
      {"class name copied", J(R"({"class_name":"Eq8"})"), "class_name", Json("Eq8")},
      {"mixer device by prefix", J(R"({"name":"Vestra-A Mix"})"), "is_vestra", Json(true)},
      {"master device by prefix", J(R"({"name":"Vestra-B"})"), "is_vestra", Json(true)},
      {"dynamic EQ anywhere in the name", J(R"({"name":"My Vestra-Z 2"})"), "is_vestra", Json(true)},
      {"the mixer mark only counts at the start", J(R"({"name":"My Vestra-A"})"), "is_vestra", Json(false)},
      {"the marks are case-sensitive", J(R"({"name":"vestra-b"})"), "is_vestra", Json(false)},
      {"no variation count reads 0", J(R"({})"), "variation_count", Json(0)},
      {"no selected variation reads -1", J(R"({})"), "selected_variation_index", Json(-1)},
      {"a selected variation is kept", J(R"({"selected_variation_index":2})"), "selected_variation_index", Json(2)},
      {"built switched on", J(R"({})"), "is_on", Json(true)},
      {"built unloaded", J(R"({})"), "loaded", Json(false)},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.why);
    // device_object gets the raw device alone, with no position, so device_index can come only
    // from the index the script sent.
    EXPECT_EQ(device_object(c.dev).at(c.member), c.expected);
  }
}

// The name is matched by a marker anywhere inside it, in either of two spellings, with one s or
// two. The shorter name in the last row shows that the part before "-Smooth" is not enough.
TEST(SnapshotMembers, SmoothDeviceNames) {
  struct Case {
    const char* why;
    const char* name;
    bool smooth;
  };
  const Case cases[] = {
      {"the device's own name", "Tessarune-LOM-Smooth", true},
      {"the other spelling in use", "Tesarune-LOM-Smooth", true},
      {"renamed around the marker", "My Tessarune-LOM-Smooth v2", true},
      {"an ordinary device", "EQ Eight", false},
      {"a different Max device", "Tessarune-LOM", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(is_smooth_device_name(c.name), c.smooth);
  }
}

// loaded is expected twice, as the function's return value and as the device's own member; is_on
// is the state after the attempt, whether or not it loaded.
struct ParamsCase {
  const char* why;
  Json result;
  bool loaded;
  bool is_on;
};

TEST(SnapshotMembers, LoadingParameters) {
  const std::vector<ParamsCase> cases = {
      {"Device On at 0 switches the device off", J(R"({"parameters":[{"name":"Device On","value":0}]})"), true, false},
      {"Device On at 1 keeps it on", J(R"({"parameters":[{"name":"Device On","value":1.0}]})"), true, true},
      {"exactly 0.5 is off (must be above)", J(R"({"parameters":[{"name":"Device On","value":0.5}]})"), true, false},
      {"Device On without a value stays on", J(R"({"parameters":[{"name":"Device On"}]})"), true, true},
      {"a string value is not a number: stays on", J(R"({"parameters":[{"name":"Device On","value":"0"}]})"), true,
       true},
      {"only the exact name counts", J(R"({"parameters":[{"name":"Device on","value":0}]})"), true, true},
      {"only the first parameter counts",
       J(R"({"parameters":[{"name":"Gain","value":0},{"name":"Device On","value":0}]})"), true, true},
      {"an empty list loads nothing", J(R"({"parameters":[]})"), false, true},
      {"a non-array loads nothing", J(R"({"parameters":{"name":"Device On"}})"), false, true},
      {"a non-object result loads nothing", J("[1]"), false, true},
  };
  for (const ParamsCase& c : cases) {
    SCOPED_TRACE(c.why);
    // The device is built anew for each row because loading changes it in place. It starts
    // switched on and unloaded, so an is_on of false can only come from the parameters just read.
    Json device = device_object(J(R"({"name":"EQ Eight"})"));
    EXPECT_EQ(load_device_parameters(device, c.result), c.loaded);
    EXPECT_EQ(device.at("loaded"), Json(c.loaded));
    EXPECT_EQ(device.at("is_on"), Json(c.is_on));
    // When nothing loads, the device still has a parameters member, and it is empty. The condition
    // also keeps the test from asking for "parameters" in the row whose result is an array.
    EXPECT_EQ(device.at("parameters").size(), c.loaded ? c.result.at("parameters").size() : 0u);
  }
}

TEST(SnapshotMembers, ParametersAreCappedAt128) {
  Json device = device_object(Json::object());
  Json result = Json::object();
  // These entries have neither a name nor a value and still count as loaded, so parameters are not
  // filtered by content. Of the 200, numbers 0 to 127 are kept.
  result["parameters"] = Json(numbered(200, "index"));
  ASSERT_TRUE(load_device_parameters(device, result));
  ASSERT_EQ(device.at("parameters").size(), kSnapshotMaxParameters);
  // The index 127 is tied to kSnapshotMaxParameters and must change along with it.
  EXPECT_EQ(device.at("parameters").get_array().back(), result.at("parameters").get_array()[127]);
}

}  // namespace
