// The cleanup scan over snapshots a control script may produce (odd types and missing members the
// simulator never sends), and the fresh-read checks that guard each deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cleanup_scan.h"

using namespace corvalink;

namespace {

// Checks the cleanup scan and the two tests that are repeated on fresh data before something is
// deleted. The first table gives the scan a whole snapshot and compares both lists it reports, the
// empty tracks and the switched-off devices. The other two tables pair an earlier finding with a
// newer reply, and still_empty or still_bypassed may say yes only if the reply still fits the
// finding. Inputs are JSON text that J parses, which lets a row hold wrong types and missing
// members.
Json J(const char* text) { return Json::parse(text); }

// A snapshot and the two lists expected from it, all as JSON text that is parsed in the loop.
struct ScanCase {
  const char* why;
  const char* snapshot;
  const char* empty_tracks;
  const char* bypassed_devices;
};

// A track is reported as empty when it has a usable index, no clip, no device and no group flag,
// and the set has more than one entry in its track list. A missing or non-text name becomes Track
// or Device instead of dropping the finding.
TEST(CleanupScan, ReadsTheSnapshotLeniently) {
  // In the track index row 2.9 gives 2 and true gives 1, while "3", -2 and a missing index drop
  // the track. In the device index row the text "1" is no index, so 4.7 from index stands in and
  // gives 4; the third device has no index and the fourth has -1, so neither is reported although
  // both are off.
  const std::vector<ScanCase> cases = {
      {"tracks not a list: nothing to report", R"({"tracks":{"0":{}}})", "[]", "[]"},
      {"the only track of a set is never empty", R"({"tracks":[{"index":0,"name":"Solo"}]})", "[]", "[]"},
      {"no clip and no device is empty, named or not", R"({"tracks":[
         {"index":0,"name":"Pad","clip_slots":[{"has_clip":false}],"devices":[]},{"index":1,"name":3}]})",
       R"([{"index":0,"name":"Pad"},{"index":1,"name":"Track"}])", "[]"},
      {"a clip is has_clip true or a non-zero integer; other values and non-objects are not", R"({"tracks":[
         {"index":0,"clip_slots":[{"has_clip":1}]},{"index":1,"clip_slots":[{"has_clip":"yes"},7,null,{"has_clip":0}]},
         {"index":2,"clip_slots":[{"has_clip":true}]}]})",
       R"([{"index":1,"name":"Track"}])", "[]"},
      {"index: a double truncated, a boolean as 1; other types and negatives are skipped", R"({"tracks":[
         {"index":2.9,"name":"D"},{"index":true,"name":"B"},{"index":"3","name":"S"},{"index":-2,"name":"N"},{"name":"M"}]})",
       R"([{"index":2,"name":"D"},{"index":1,"name":"B"}])", "[]"},
      {"non-object tracks are skipped but still make the set more than one track", R"({"tracks":[5,{"index":1}]})",
       R"([{"index":1,"name":"Track"}])", "[]"},
      {"racks stand in when devices is not a list; neither list means no devices", R"({"tracks":[
         {"index":0,"devices":"?","racks":[{"device_index":0,"is_on":false,"name":"Sat"}]},
         {"index":1,"devices":{},"racks":{}}]})",
       R"([{"index":1,"name":"Track"}])", R"([{"device_index":0,"name":"Sat","track_index":0,"track_name":"Track"}])"},
      {"a track with only switched-off devices is not empty", R"({"tracks":[
         {"index":0,"name":"Fx","devices":[{"device_index":0,"is_on":false,"name":"Sat"}]},{"index":1,"name":"Keys",
          "clip_slots":[{"has_clip":true}]}]})",
       "[]", R"([{"device_index":0,"name":"Sat","track_index":0,"track_name":"Fx"}])"},
      {"is_on: false or 0 is off; another type, null included, is on and hides is_active", R"({"tracks":[{"index":0,"devices":[
         {"device_index":0,"is_on":0},{"device_index":1,"is_on":"off"},{"device_index":2,"is_on":false},
         {"device_index":3,"is_on":null,"is_active":false},{"device_index":4,"is_on":1.0}]}]})",
       "[]",
       R"([{"device_index":0,"name":"Device","track_index":0,"track_name":"Track"},
           {"device_index":2,"name":"Device","track_index":0,"track_name":"Track"}])"},
      {"is_active stands in only when is_on is absent; neither member is on", R"({"tracks":[{"index":0,"devices":[
         {"device_index":0,"is_active":false},{"device_index":1,"is_active":0},{"device_index":2},
         {"device_index":3,"is_active":true}]}]})",
       "[]",
       R"([{"device_index":0,"name":"Device","track_index":0,"track_name":"Track"},
           {"device_index":1,"name":"Device","track_index":0,"track_name":"Track"}])"},
      {"device index: device_index, else index (a double truncated), else none and skipped", R"({"tracks":[{"index":0,
         "devices":[{"device_index":"1","index":4.7,"is_on":false},{"index":true,"is_on":false},{"is_on":false},
         {"device_index":-1,"is_on":false}]}]})",
       "[]",
       R"([{"device_index":4,"name":"Device","track_index":0,"track_name":"Track"},
           {"device_index":1,"name":"Device","track_index":0,"track_name":"Track"}])"},
      {"device name: name, else device_name, else Device", R"({"tracks":[{"index":0,"devices":[
         {"device_index":0,"is_on":false,"name":"N","device_name":"D"},{"device_index":1,"is_on":false,"name":5,"device_name":"D"},
         {"device_index":2,"is_on":false,"device_name":7}]}]})",
       "[]",
       R"([{"device_index":0,"name":"N","track_index":0,"track_name":"Track"},
           {"device_index":1,"name":"D","track_index":0,"track_name":"Track"},
           {"device_index":2,"name":"Device","track_index":0,"track_name":"Track"}])"},
      {"a group track holds its members: never empty", R"({"tracks":[{"index":0,"name":"G","is_group":true},{"index":1,"name":"In"}]})",
       R"([{"index":1,"name":"In"}])", "[]"},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.why);
    const Json found = findings_json(scan_for_cleanup(J(c.snapshot)));
    // Both sides are parsed and dumped again, so spacing in the expected text does not matter, but
    // the order of the entries does: findings must come in snapshot order.
    EXPECT_EQ(found.at("empty_tracks").dump(), J(c.empty_tracks).dump());
    EXPECT_EQ(found.at("bypassed_devices").dump(), J(c.bypassed_devices).dump());
  }
}

// A track info whose 71st slot holds a clip: past the slots a snapshot keeps.
Json info_with_late_clip() {
  Json slots = Json::array();
  // Fills positions 0 to 69 without a clip, which puts the only clip at position 70.
  for (int i = 0; i < 70; ++i) slots.push_back(JsonObject{{"has_clip", false}});
  slots.push_back(JsonObject{{"has_clip", true}});
  // The name matches the finding and there are no devices, so the late clip is the only thing that
  // can make still_empty refuse.
  return JsonObject{{"name", "Spare"}, {"clip_slots", slots}, {"devices", Json::array()}};
}

// A finding names a track by index, and another track can take that index before the deletion. The
// name is therefore compared as well as the emptiness, and either one failing keeps the track.
TEST(CleanupScan, AnEmptyTrackIsDeletedOnlyWhileAFreshReadStillShowsIt) {
  struct Case {
    const char* why;
    Json info;
    // What the scan reported earlier: the index and the name.
    EmptyTrack found;
    bool deletable;
  };
  // Missing lists count as empty, so {} holds no clip and no device. It has no name either, so the
  // name is formed from the found index 2 as "Track 2", which equals the finding and allows the
  // deletion.
  const Case cases[] = {
      {"unchanged", J(R"({"name":"Spare","clip_slots":[{"has_clip":false}],"devices":[]})"), {2, "Spare"}, true},
      {"another track now sits at the index", J(R"({"name":"Keys","clip_slots":[],"devices":[]})"), {2, "Spare"}, false},
      {"a clip was added", J(R"({"name":"Spare","clip_slots":[{"has_clip":true}]})"), {2, "Spare"}, false},
      {"a device was added", J(R"({"name":"Spare","devices":[{"index":0,"name":"Reverb"}]})"), {2, "Spare"}, false},
      {"the smooth device counts, though snapshots leave it out",
       J(R"({"name":"Spare","devices":[{"index":0,"name":"Tessarune-LOM-Smooth"}]})"), {2, "Spare"}, false},
      {"a clip past the slots a snapshot keeps counts", info_with_late_clip(), {2, "Spare"}, false},
      {"it became a group track", J(R"({"name":"Spare","is_group":true})"), {2, "Spare"}, false},
      {"no name: named by its position, as in a snapshot", J("{}"), {2, "Track 2"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(still_empty(c.info, c.found), c.deletable);
  }
}

// The reply must carry the device's name, must not contradict the track's name, and must have
// Device On as its first parameter with value 0. Unknown state is refused here, whereas a missing
// track name is tolerated.
TEST(CleanupScan, ADeviceIsDeletedOnlyWhileAFreshReadStillShowsItOff) {
  // The finding that each reply is held against. The replies carry no index, so the match rests on
  // the two names and the switch.
  const BypassedDevice saturator{1, "Bass", 1, "Saturator"};
  struct Case {
    const char* why;
    const char* reply;
    bool deletable;
  };
  // The Drive row has value 0 in first place and is still refused: a zero means off only under the
  // name Device On.
  const Case cases[] = {
      {"unchanged", R"({"name":"Saturator","track_name":"Bass","parameters":[{"name":"Device On","value":0}]})", true},
      {"switched back on", R"({"name":"Saturator","track_name":"Bass","parameters":[{"name":"Device On","value":1}]})", false},
      {"another device now sits at the index", R"({"name":"Compressor","track_name":"Bass","parameters":[{"name":"Device On","value":0}]})",
       false},
      {"the index now points into another track", R"({"name":"Saturator","track_name":"Drums","parameters":[{"name":"Device On","value":0}]})",
       false},
      {"a reply without the track's name: the device decides", R"({"name":"Saturator","parameters":[{"name":"Device On","value":0}]})",
       true},
      {"the name from device_name when name is missing", R"({"device_name":"Saturator","parameters":[{"name":"Device On","value":0}]})",
       true},
      {"no parameters: its state is unknown", R"({"name":"Saturator","track_name":"Bass","parameters":[]})", false},
      {"the first parameter is not the switch", R"({"name":"Saturator","parameters":[{"name":"Drive","value":0}]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(still_bypassed(J(c.reply), saturator), c.deletable);
  }
}

}  // namespace
