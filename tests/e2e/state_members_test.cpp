// The snapshot's tracks and devices as GET /api/state serves them, for sets loaded into the
// simulator; and the requests that fail because Live cannot read the set.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/bridge.h"
#include "support/sim.h"

using namespace corvalink;


namespace {

using namespace testsupport;

// A set description is loaded into the simulator, a bridge turns it into a snapshot, and the tests
// compare that snapshot with literals. In the main table a row carries its set, the kind of
// request and a check that gets the snapshot together with the simulator's command log. The
// helpers pull a single member out of an array's elements, so a check compares a whole column at
// once, order included. Failures are placed by counting commands, so those rows depend on the
// order in which the bridge asks: session info, then the tracks, then device parameters.
Json J(const char* text) { return Json::parse(text); }

// Set descriptions in the simulator's format: one track per element.
Json set_of(const char* tracks_json) { return JsonObject{{"name", "rows"}, {"tracks", J(tracks_json)}}; }

// The result is a reference into the snapshot, so the snapshot must outlive it. The checks keep
// such references only while their own parameter is alive.
const Json& track(const Json& snap, std::size_t i) { return snap.at("tracks").get_array().at(i); }

// One member of every element of an array, as an array.
Json each(const Json& items, const char* member) {
  // Starting from an explicit empty array makes a list without elements compare equal to "[]".
  Json out = Json::array();
  for (const Json& x : items.get_array()) out.push_back(x.at(member));
  return out;
}

// Numbers as numbers: the writer gives a whole double no decimal point, so it reads back as an
// integer.
std::vector<double> numbers(const Json& items, const char* member) {
  std::vector<double> out;
  // A member that is not a number becomes -999, which no expected list contains, so the comparison
  // fails instead of passing by accident.
  for (const Json& x : items.get_array()) out.push_back(x.at(member).as_number(-999.0));
  return out;
}

// Collects the device_index the bridge reports, not the position in the array. The two differ once
// a hidden device is left out of the list.
Json loaded_indices(const Json& t) {
  Json out = Json::array();
  for (const Json& d : t.at("devices").get_array()) {
    if (d.at("loaded").get_bool()) out.push_back(d.at("device_index"));
  }
  return out;
}

// Names run from P0 to P(n-1), so a check can tell from a name where a list was cut. For n = 200
// the last one is P199.
Json many_parameters(int n) {
  Json params = Json::array();
  for (int i = 0; i < n; ++i) params.push_back(JsonObject{{"name", "P" + std::to_string(i)}, {"value", 0.25}});
  return params;
}

struct MemberCase {
  const char* why;
  // The whole set, held by value, so a row does not depend on the variable it was built from.
  Json set;
  bool full;
  // Fail the parameter request of track 0's first device (session and track 0 come before it).
  bool fail_first_parameters;
  // The log is passed along because a request that was not made cannot be seen in the snapshot
  // itself.
  std::function<void(const Json& snap, const Json& log)> check;
};

TEST(StateMembers, TracksAndDevicesFromTheScript) {
  Json big = set_of(R"([{"name":"Big"}])");
  // Two hundred parameters are too many for a literal, so the device is put into the parsed set
  // afterwards. This has to happen before the table is built, which copies the set.
  big["tracks"].get_array()[0]["devices"] = JsonArray{JsonObject{{"name", "Big"}, {"parameters", many_parameters(200)}}};

  const std::vector<MemberCase> cases = {
      {"names and positions come from the script; no smooth device, no flag",
       set_of(R"([{"name":"Drums"},{"name":"Bass"}])"), false, false,
       [](const Json& s, const Json&) {
         EXPECT_EQ(each(s.at("tracks"), "name"), J(R"(["Drums","Bass"])"));
         EXPECT_EQ(each(s.at("tracks"), "index"), J("[0,1]"));
         EXPECT_EQ(s.at("smooth_lom"), Json(false));
       }},
      {"fader positions give dB: unity 0, closed -70, half way -14",
       set_of(R"([{"volume":0.85},{"volume":0.0},{"volume":0.5}])"), false, false,
       [](const Json& s, const Json&) {
         // The comparison is exact, without a tolerance. A closed fader must give the finite floor
         // of -70, not minus infinity, which JSON has no number for.
         EXPECT_EQ(numbers(s.at("tracks"), "volume_db"), (std::vector<double>{0.0, -70.0, -14.0}));
         EXPECT_EQ(numbers(s.at("tracks"), "volume"), (std::vector<double>{0.85, 0.0, 0.5}));
       }},
      {"a light snapshot lists devices in order, unloaded, and asks no parameters",
       set_of(R"([{"devices":["EQ Eight","Compressor"]}])"), false, false,
       [](const Json& s, const Json& log) {
         const Json& devs = track(s, 0).at("devices");
         EXPECT_EQ(each(devs, "name"), J(R"(["EQ Eight","Compressor"])"));
         EXPECT_EQ(each(devs, "device_index"), J("[0,1]"));
         EXPECT_EQ(each(devs, "loaded"), J("[false,false]"));
         EXPECT_EQ(each(devs, "parameters"), J("[[],[]]"));
         EXPECT_EQ(track(s, 0).at("racks"), Json::array());
         EXPECT_EQ(sim_count(log, "get_device_parameters"), 0);
       }},
      {"the smooth device is hidden, the next keeps its own index, smooth_lom is set",
       set_of(R"([{"devices":["Tessarune-LOM-Smooth","EQ Eight"]}])"), true, false,
       [](const Json& s, const Json& log) {
         const Json& devs = track(s, 0).at("devices");
         EXPECT_EQ(each(devs, "name"), J(R"(["EQ Eight"])"));
         // The index counts the hidden device too: "EQ Eight" is the only entry listed but stands
         // second on the track, so it reports 1.
         EXPECT_EQ(each(devs, "device_index"), J("[1]"));
         EXPECT_EQ(each(track(s, 0).at("racks"), "name"), J(R"(["EQ Eight"])"));
         EXPECT_EQ(s.at("smooth_lom"), Json(true));
         EXPECT_EQ(sim_count(log, "get_device_parameters"), 1) << "the smooth device's parameters are not asked";
       }},
      {"the other spelling of the smooth device is hidden too",
       set_of(R"([{"devices":["EQ Eight"]},{"devices":["Tesarune-LOM-Smooth"]}])"), false, false,
       [](const Json& s, const Json&) {
         // A track whose only device is hidden still has its devices member, as an empty array.
         EXPECT_EQ(track(s, 1).at("devices"), Json::array());
         EXPECT_EQ(s.at("smooth_lom"), Json(true));
       }},
      {"a full snapshot loads the first three of five ordinary devices",
       set_of(R"([{"devices":["EQ Eight","Compressor","Utility","Reverb","Delay"]}])"), true, false,
       [](const Json& s, const Json& log) {
         EXPECT_EQ(loaded_indices(track(s, 0)), J("[0,1,2]"));
         EXPECT_EQ(each(track(s, 0).at("racks"), "name"), J(R"(["EQ Eight","Compressor","Utility"])"));
         EXPECT_EQ(track(s, 0).at("devices").size(), 5u);
         // Three requests for five devices: the last two are not asked at all, rather than asked
         // and dropped.
         EXPECT_EQ(sim_count(log, "get_device_parameters"), 3);
       }},
      {"a marked master device in fifth place is loaded beyond the three",
       set_of(R"([{"devices":["EQ Eight","Compressor","Utility","Reverb","Vestra-B Master"]}])"), true, false,
       [](const Json& s, const Json&) {
         // The marked device comes on top of the three ordinary ones. Index 3, the fourth ordinary
         // device, stays unloaded although index 4 after it is loaded.
         EXPECT_EQ(loaded_indices(track(s, 0)), J("[0,1,2,4]"));
         EXPECT_EQ(each(track(s, 0).at("devices"), "is_vestra"), J("[false,false,false,false,true]"));
       }},
      {"a device switched off in Live reads is_on false and is still loaded",
       set_of(R"([{"devices":[{"name":"EQ Eight","on":false},"Compressor"]}])"), true, false,
       [](const Json& s, const Json&) {
         EXPECT_EQ(each(track(s, 0).at("devices"), "is_on"), J("[false,true]"));
         EXPECT_EQ(loaded_indices(track(s, 0)), J("[0,1]"));
       }},
      {"a device with 201 parameters is cut to 128, Device On first", big, true, false,
       [](const Json& s, const Json&) {
         const Json& params = track(s, 0).at("devices").get_array().at(0).at("parameters");
         // The cut counts the leading "Device On": 1 + 127 script parameters make 128, and the
         // 127th of those is P126.
         ASSERT_EQ(params.size(), 128u);
         EXPECT_EQ(params.get_array().front().at("name"), Json("Device On"));
         EXPECT_EQ(params.get_array().back().at("name"), Json("P126"));
       }},
      {"a failing parameter request leaves the device listed, on and empty; the fourth loads instead",
       set_of(R"([{"devices":["EQ Eight","Compressor","Utility","Reverb"]}])"), true, true,
       [](const Json& s, const Json&) {
         const Json& first = track(s, 0).at("devices").get_array().at(0);
         EXPECT_EQ(first.at("name"), Json("EQ Eight"));
         EXPECT_EQ(first.at("loaded"), Json(false));
         EXPECT_EQ(first.at("is_on"), Json(true));
         EXPECT_EQ(first.at("parameters"), Json::array());
         // A failed request uses up none of the three places: device 0 drops out, and 1, 2 and 3
         // fill them.
         EXPECT_EQ(loaded_indices(track(s, 0)), J("[1,2,3]"));
       }},
      {"group membership from a group and its member",
       set_of(R"([{"name":"G","type":"group"},{"name":"In","group":0}])"), false, false,
       [](const Json& s, const Json&) {
         EXPECT_EQ(each(s.at("tracks"), "is_group"), J("[true,false]"));
         EXPECT_EQ(each(s.at("tracks"), "is_grouped"), J("[false,true]"));
         // For a track outside any group the member is absent, not null, so the check looks for
         // the key.
         EXPECT_FALSE(track(s, 0).get_object().count("group_track_index"));
         EXPECT_EQ(track(s, 1).at("group_track_index"), Json(0));
       }},
  };

  // One simulator serves the whole table; loading a row's set replaces the one before.
  SimProcess sim;
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.why);
    sim.result("sim_load_set", Json(JsonObject{{"set", c.set}}));
    // A fresh bridge per row: nothing cached, the smooth flag down.
    Bridge bridge(BridgeOptions{bridge_env_for(sim)});
    // Commands that arrived before this point must not count, or a check on the number of
    // parameter requests could see more than this request caused.
    sim_clear_log(sim);
    if (c.fail_first_parameters) {
      // The two commands let through are the session info and the info of the row's single track.
      // The fault has to hit one command and no more, as the row expects the later devices to
      // load.
      sim_fault_after(sim, 2, J(R"({"mode":"error","message":"Paramètres indisponibles"})"));
    }
    const HttpResponse r = bridge.get(c.full ? "/api/state?full=1" : "/api/state");
    // An ASSERT here ends the whole table, while one inside a row's check leaves just that check.
    ASSERT_EQ(r.status, 200) << r.body;
    const Json body = Json::parse(r.body);
    ASSERT_EQ(body.at("ok"), Json(true));
    c.check(body.at("data"), sim_command_log(sim));
  }
}

TEST(StateMembers, DocumentCarriesTheBridgeFacts) {
  SimProcess sim;
  Bridge bridge(BridgeOptions{bridge_env_for(sim)});
  const Json snap = Json::parse(bridge.get("/api/state").body).at("data");
  EXPECT_EQ(snap.at("version"), Json("9.0-cpp"));
  // The simulator is asked directly and the two objects are compared whole, so a member added,
  // dropped or changed by the bridge would show.
  EXPECT_EQ(snap.at("session"), sim.result("get_session_info")) << "the session is passed on unchanged";
  EXPECT_EQ(snap.at("auth_required"), Json(true)) << "the bridge's PIN is on by default";
  // Address and port depend on the machine and the run, so their types are checked, not their
  // values.
  EXPECT_TRUE(snap.at("lan_ip").is_string());
  EXPECT_TRUE(snap.at("port").is_int());
}

TEST(StateMembers, ASetThatCannotBeReadFailsTheRequest) {
  struct Case {
    const char* why;
    int before;  // commands answered before the failing one
    const char* query;
  };
  // With 2 commands answered, session info and track 0 pass and track 1 fails. With 3, track 1
  // passes as well and track 2 fails.
  const Case cases[] = {
      {"the session info fails", 0, ""},
      {"the second track fails in a light build", 2, ""},
      {"the third track fails in a full build: every track is read before any parameters", 3, "?full=1"},
  };
  SimProcess sim;
  // Three tracks, so that a failure can fall on the second or the third. The set stays loaded for
  // all the rows.
  sim.result("sim_load_set", Json(JsonObject{{"set", set_of(R"([{"devices":["EQ Eight"]},{},{}])")}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Bridge bridge(BridgeOptions{bridge_env_for(sim)});
    // Armed once the bridge is up and just before the request, because the position of the failure
    // is counted in commands.
    sim_fault_after(sim, c.before, J(R"({"mode":"error","message":"Piste illisible · réessayez"})"));
    const HttpResponse r = bridge.get(std::string("/api/state") + c.query);
    EXPECT_EQ(r.status, 503);
    // The body is compared byte for byte: the simulator's message comes through with its accents
    // unescaped, and "error" stands before "ok".
    EXPECT_EQ(r.body, R"({"error":"Piste illisible · réessayez","ok":false})");
    // Nothing was stored: the next request builds and succeeds.
    const HttpResponse again = bridge.get(std::string("/api/state") + c.query);
    // The same bridge answers here, and the fault is used up, so a kept error would show as
    // another 503.
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(Json::parse(again.body).at("data").at("tracks").size(), 3u);
  }
}

}  // namespace
