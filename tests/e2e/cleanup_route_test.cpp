// POST /api/cleanup against the real bridge and simulator: what a scan reports on sets loaded
// into the simulator, which deletions reached Live and in what order, the journal, and what is
// left of the set, including when the set changes under a running apply.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "support/control_rig.h"

using namespace corvalink;

namespace {

using namespace testsupport;

Json J(const std::string& text) { return Json::parse(text); }

Json set_of(const char* tracks) { return JsonObject{{"name", "cleanup"}, {"tracks", J(tracks)}}; }

void load(ControlRig& rig, const Json& set) { rig.sim.result("sim_load_set", Json(JsonObject{{"set", set}})); }

// The deletions among the Live commands received since the last read, in order.
Json deletions(ControlRig& rig) {
  Json out = Json::array();
  const Json received = rig.live_commands();
  for (const Json& c : received.get_array()) {
    if (c.at("type").as_string().starts_with("delete_")) out.push_back(c);
  }
  return out;
}

// The set in the simulator as "Track: device, device" lines, one per track.
std::string layout(ControlRig& rig) {
  std::string out;
  const Json set = rig.live_set();
  for (const Json& t : set.at("tracks").get_array()) {
    out += t.at("name").as_string() + ":";
    for (const Json& d : t.at("devices").get_array()) out += " " + d.at("name").as_string();
    out += "\n";
  }
  return out;
}

Json cleanup_entries(ControlRig& rig) {
  Json out = Json::array();
  const Json journal = rig.journal();
  for (const Json& e : journal.get_array()) {
    if (e.at("kind") == Json("cleanup")) out.push_back(e);
  }
  return out;
}

Json result_of(const HttpResponse& r) {
  EXPECT_EQ(r.status, 200) << r.body;
  return Json::parse(r.body).at("result");
}

// Lead: a clip and two switched-off devices (the fourth is a marked device, so its state is
// read beyond the three devices a snapshot loads per track). Spare A and Spare B hold
// nothing; FX only holds a switched-off device and nothing else.
constexpr const char* kMixedSet = R"([
  {"name":"Lead","clips":[{"slot":0}],
   "devices":["Operator",{"name":"Saturator","on":false},"Reverb",{"name":"Vestra-Z Dynamic EQ","on":false}]},
  {"name":"Spare A"},
  {"name":"FX only","devices":[{"name":"Auto Filter","on":false}]},
  {"name":"Drums","clips":[{"slot":2}],"devices":["Compressor"]},
  {"name":"Spare B"}])";

constexpr const char* kMixedFindings = R"({
  "empty_tracks":[{"index":1,"name":"Spare A"},{"index":4,"name":"Spare B"}],
  "bypassed_devices":[{"track_index":0,"track_name":"Lead","device_index":1,"name":"Saturator"},
                      {"track_index":0,"track_name":"Lead","device_index":3,"name":"Vestra-Z Dynamic EQ"},
                      {"track_index":2,"track_name":"FX only","device_index":0,"name":"Auto Filter"}]})";

Json deleted(const char* devices_then_tracks) {
  const Json all = commands({{"delete_device", R"({"track_index":2,"device_index":0})"},
                             {"delete_device", R"({"track_index":0,"device_index":3})"},
                             {"delete_device", R"({"track_index":0,"device_index":1})"},
                             {"delete_track", R"({"track_index":4})"},
                             {"delete_track", R"({"track_index":1})"}});
  const std::string which = devices_then_tracks;
  Json out = Json::array();
  for (std::size_t i = 0; i < which.size(); ++i) {
    if (which[i] == 'x') out.push_back(all.get_array()[i]);
  }
  return out;
}

constexpr const char* kMixedUntouched = "Lead: Operator Saturator Reverb Vestra-Z Dynamic EQ\nSpare A:\nFX only: Auto Filter\nDrums: Compressor\nSpare B:\n";

TEST(CleanupRoute, ScanAndApplyOnLoadedSets) {
  struct Case {
    const char* why;
    const char* tracks;
    const char* body;
    const char* result;
    Json deletions;              // in the order Live received them
    const char* journal_detail;  // nullptr: no entry
    const char* layout_after;    // the set in the simulator afterwards
  };
  const std::vector<Case> cases = {
      {"scan: empty tracks and switched-off devices, in set order", kMixedSet, R"({"action":"scan"})", kMixedFindings, deleted("-----"),
       nullptr, kMixedUntouched},
      {"no action scans", kMixedSet, "{}", kMixedFindings, deleted("-----"), nullptr, kMixedUntouched},
      {"any other action scans", kMixedSet, R"({"action":"delete"})", kMixedFindings, deleted("-----"), nullptr, kMixedUntouched},
      {"apply: devices from the highest index down, then tracks from the highest down; FX only, empty only now, stays",
       kMixedSet, R"({"action":"apply"})", R"({"deleted_devices":3,"deleted_tracks":2})", deleted("xxxxx"),
       "2 piste(s), 3 device(s)", "Lead: Operator Reverb\nFX only:\nDrums: Compressor\n"},
      {"clean_tracks false deletes only devices", kMixedSet, R"({"action":"apply","clean_tracks":false})",
       R"({"deleted_devices":3,"deleted_tracks":0})", deleted("xxx--"), "0 piste(s), 3 device(s)",
       "Lead: Operator Reverb\nSpare A:\nFX only:\nDrums: Compressor\nSpare B:\n"},
      {"clean_devices as text counts as true; clean_tracks 0 is false", kMixedSet,
       R"({"action":"apply","clean_devices":"no","clean_tracks":0})", R"({"deleted_devices":3,"deleted_tracks":0})",
       deleted("xxx--"), "0 piste(s), 3 device(s)", "Lead: Operator Reverb\nSpare A:\nFX only:\nDrums: Compressor\nSpare B:\n"},
      {"clean_devices false deletes only tracks", kMixedSet, R"({"action":"apply","clean_devices":false})",
       R"({"deleted_devices":0,"deleted_tracks":2})", deleted("---xx"), "2 piste(s), 0 device(s)",
       "Lead: Operator Saturator Reverb Vestra-Z Dynamic EQ\nFX only: Auto Filter\nDrums: Compressor\n"},
      {"the only track of a set is never reported", R"([{"name":"Solo"}])", "{}", R"({"empty_tracks":[],"bypassed_devices":[]})",
       deleted("-----"), nullptr, "Solo:\n"},
      {"nothing to delete is still journaled", R"([{"name":"Solo"}])", R"({"action":"apply"})",
       R"({"deleted_devices":0,"deleted_tracks":0})", deleted("-----"), "0 piste(s), 0 device(s)", "Solo:\n"},
      {"a clip keeps a track without devices; a name does not", R"([{"name":"Loop","clips":[{"slot":5}]},{"name":"Blank"}])",
       "{}", R"({"empty_tracks":[{"index":1,"name":"Blank"}],"bypassed_devices":[]})", deleted("-----"), nullptr,
       "Loop:\nBlank:\n"},
      {"a group track holds its members, so it is never empty",
       R"([{"name":"Group","type":"group"},{"name":"In","group":0,"clips":[{"slot":0}]},{"name":"Blank"}])", "{}",
       R"({"empty_tracks":[{"index":2,"name":"Blank"}],"bypassed_devices":[]})", deleted("-----"), nullptr,
       "Group:\nIn:\nBlank:\n"},
  };
  ControlRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.body) + ": " + c.why);
    load(rig, set_of(c.tracks));
    const std::size_t journaled = cleanup_entries(rig).size();
    rig.live_commands();
    EXPECT_EQ(result_of(rig.post("/api/cleanup", c.body)).dump(), J(c.result).dump());
    EXPECT_EQ(deletions(rig).dump(), c.deletions.dump());
    const Json entries = cleanup_entries(rig);
    ASSERT_EQ(entries.size(), journaled + (c.journal_detail ? 1 : 0));
    if (c.journal_detail) {
      EXPECT_EQ(entries.get_array().back().at("label"), Json("Set nettoyé"));
      EXPECT_EQ(entries.get_array().back().at("detail"), Json(c.journal_detail));
    }
    EXPECT_EQ(layout(rig), c.layout_after);
  }
}

// A snapshot keeps 64 clip slots per track and leaves the smooth device out, so the scan takes
// these tracks for empty; the fresh read before deleting sees what they hold and keeps them.
TEST(CleanupRoute, ApplyKeepsTracksThatAFreshReadShowsAreNotEmpty) {
  struct Case {
    const char* why;
    Json set;
  };
  Json smooth = set_of(R"([{"name":"Keys","clips":[{"slot":0}]},{"name":"Smooth"}])");
  smooth["smooth_device"] = 1;
  const Case cases[] = {
      {"a clip in slot 70", set_of(R"([{"name":"Keys","clips":[{"slot":0}]},{"name":"Late","clips":[{"slot":70}]}])")},
      {"the smooth device alone", smooth},
  };
  ControlRig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    load(rig, c.set);
    const std::string before = layout(rig);
    EXPECT_EQ(result_of(rig.post("/api/cleanup", "{}")).at("empty_tracks").size(), 1u) << "reported by the scan";
    rig.live_commands();
    EXPECT_EQ(result_of(rig.post("/api/cleanup", R"({"action":"apply"})")).dump(), R"({"deleted_devices":0,"deleted_tracks":0})");
    EXPECT_EQ(deletions(rig).dump(), "[]");
    EXPECT_EQ(layout(rig), before);
  }
}

// The set changes while an apply runs: the reply to its first deletion is held back by the
// simulator, and meanwhile another client inserts a track at the top, shifting every index of
// the scan by one. Deleting by the old indices would take Drums' Glue Compressor (on) and the
// Bass track with its clip; each deletion re-reads its target first and skips them instead.
TEST(CleanupRoute, ApplySkipsTargetsThatMovedDuringTheApply) {
  constexpr int kHoldMs = 2000;  // the window for the insertion; the test waits for its start
  ControlRig rig;
  load(rig, set_of(R"([
      {"name":"Drums","clips":[{"slot":0}],"devices":["Compressor","Glue Compressor"]},
      {"name":"Bass","clips":[{"slot":0}],"devices":["Analog",{"name":"Saturator","on":false}]},
      {"name":"Spare"},
      {"name":"Keys","clips":[{"slot":0}],"devices":["Wavetable",{"name":"Chorus-Ensemble","on":false}]}])"));
  rig.sim.result("sim_fault", J(R"({"mode":"slow","delay_ms":)" + std::to_string(kHoldMs) + R"(,"type":"delete_device"})"));
  rig.live_commands();

  auto applying = std::async(std::launch::async, [&rig] { return rig.post("/api/cleanup", R"({"action":"apply"})"); });
  const bool deleting = sim_eventually([&rig] { return sim_count(sim_command_log(rig.sim), "delete_device") > 0; });
  if (deleting) rig.sim.result("create_midi_track", J(R"({"index":0})"));
  const HttpResponse answer = applying.get();
  ASSERT_TRUE(deleting) << "the apply never deleted anything";

  // The insertion fell between the first deletion and the checks of the others.
  const Json log = rig.live_commands();
  ASSERT_GE(log.size(), 5u);
  const Json tail = Json(JsonArray(log.get_array().end() - 5, log.get_array().end()));
  EXPECT_EQ(tail.dump(), commands({{"get_device_parameters", R"({"track_index":3,"device_index":1})"},
                                   {"delete_device", R"({"track_index":3,"device_index":1})"},
                                   {"create_midi_track", R"({"index":0})"},
                                   {"get_device_parameters", R"({"track_index":1,"device_index":1})"},
                                   {"get_track_info", R"({"track_index":2})"}})
                             .dump());
  EXPECT_EQ(result_of(answer).dump(), R"({"deleted_devices":1,"deleted_tracks":0})");
  EXPECT_EQ(layout(rig), "1-MIDI:\nDrums: Compressor Glue Compressor\nBass: Analog Saturator\nSpare:\nKeys: Wavetable\n");
  EXPECT_EQ(cleanup_entries(rig).get_array().back().at("detail"), Json("0 piste(s), 1 device(s)"));

  // The next apply scans the set as it now is and finishes the job.
  EXPECT_EQ(result_of(rig.post("/api/cleanup", R"({"action":"apply"})")).dump(), R"({"deleted_devices":1,"deleted_tracks":2})");
  EXPECT_EQ(layout(rig), "Drums: Compressor Glue Compressor\nBass: Analog\nKeys: Wavetable\n");
}

TEST(CleanupRoute, DemoSetHasBassSaturatorSwitchedOff) {
  ControlRig rig;
  EXPECT_EQ(result_of(rig.post("/api/cleanup", R"({"action":"scan"})")).dump(),
            J(R"({"empty_tracks":[],"bypassed_devices":[{"track_index":1,"track_name":"Bass","device_index":1,"name":"Saturator"}]})")
                .dump());
  EXPECT_EQ(cleanup_entries(rig).dump(), "[]") << "a scan writes no journal entry";
  rig.live_commands();
  EXPECT_EQ(result_of(rig.post("/api/cleanup", R"({"action":"apply"})")).dump(), R"({"deleted_devices":1,"deleted_tracks":0})");
  EXPECT_EQ(deletions(rig).dump(), commands({{"delete_device", R"({"track_index":1,"device_index":1})"}}).dump());
}

// A set that cannot be read fails the request before anything is deleted.
TEST(CleanupRoute, UnreadableSetDeletesNothing) {
  ControlRig rig;
  rig.sim.result("sim_fault", J(R"({"mode":"error","type":"get_track_info","message":"Piste illisible · réessayez"})"));
  rig.live_commands();
  const HttpResponse r = rig.post("/api/cleanup", R"({"action":"apply"})");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"Piste illisible · réessayez","ok":false})");
  EXPECT_EQ(deletions(rig).dump(), "[]");
  EXPECT_EQ(cleanup_entries(rig).dump(), "[]");
}

}  // namespace
