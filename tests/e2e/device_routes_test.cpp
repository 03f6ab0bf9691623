// Devices, parameters, drum pads and the browser against the real bridge and simulator: what
// reached Live, the answer, the broadcast a second client saw, the cached set, the set after.
#include <gtest/gtest.h>

#include <string>

#include "support/control_rig.h"

using namespace corvalink;

namespace {

using namespace testsupport;

// Demo set: Drums holds a Drum Rack with three variations; Bass holds Analog, Saturator and
// Compressor; Keys starts with Wavetable; Pads with Drift.
TEST(DeviceRoutes, DeviceParamAndDrumPadActions) {
  ControlRig rig;
  check_route_rows(rig, {
      {"recall a variation", "/api/device", R"({"action":"recall_variation","track_index":0,"device_index":0,"variation_index":2})",
       commands({{"recall_rack_variation", R"({"device_index":0,"track_index":0,"variation_index":2})"}}), 200, "sync_device",
       false, "tracks.0.devices.0.selected_variation_index", "2"},
      {"store a variation", "/api/device", R"({"action":"store_variation","track_index":0,"device_index":0})",
       commands({{"store_rack_variation", R"({"device_index":0,"track_index":0})"}}), 200, "sync_device", false,
       "tracks.0.devices.0.variation_count", "4"},
      {"move a device to the front", "/api/device", R"({"action":"move","track_index":1,"device_index":2,"target_index":0})",
       commands({{"move_device", R"({"device_index":2,"target_index":0,"track_index":1})"}}), 200, "sync_device", true,
       "tracks.1.devices.0.name", R"("Compressor")"},
      {"delete a device", "/api/device", R"({"action":"delete","track_index":1,"device_index":0})",
       commands({{"delete_device", R"({"device_index":0,"track_index":1})"}}), 200, "sync_device", true,
       "tracks.1.devices.0.name", R"("Analog")"},
      {"remove is not an action", "/api/device", R"({"action":"remove","track_index":1,"device_index":0})", commands({}),
       400, "Unknown device action", false, "tracks.1.devices.0.name", R"("Analog")"},
      {"Live refuses a device out of range", "/api/device", R"({"action":"delete","track_index":1,"device_index":9})",
       commands({{"delete_device", R"({"device_index":9,"track_index":1})"}}), 500,
       "Device index 9 out of range", false, "tracks.1.devices.0.name", R"("Analog")"},
      {"switch a device off", "/api/param", R"({"track_index":2,"device_index":0,"parameter_index":0,"value":0})",
       commands({{"set_device_parameter", R"({"device_index":0,"parameter_index":0,"track_index":2,"value":0})"}}), 200,
       R"({"cid":"phone","device_index":0,"parameter_index":0,"t":"sync_param","track_index":2,"value":0})", false,
       "tracks.2.devices.0.is_active", "false"},
      {"and on again", "/api/param", R"({"track_index":2,"device_index":0,"parameter_index":0,"value":1})",
       commands({{"set_device_parameter", R"({"device_index":0,"parameter_index":0,"track_index":2,"value":1})"}}), 200,
       R"({"cid":"phone","device_index":0,"parameter_index":0,"t":"sync_param","track_index":2,"value":1})", false,
       "tracks.2.devices.0.is_active", "true"},
      {"a value in a string is 0", "/api/param", R"({"track_index":2,"device_index":0,"parameter_index":1,"value":"0.8"})",
       commands({{"set_device_parameter", R"({"device_index":0,"parameter_index":1,"track_index":2,"value":0})"}}), 200,
       R"({"cid":"phone","device_index":0,"parameter_index":1,"t":"sync_param","track_index":2,"value":0})", false,
       "tracks.2.devices.0.is_active", "true"},
      {"rename the first pad by default", "/api/drum_pad", R"({"track_index":0,"name":"Big Kick"})",
       commands({{"rename_drum_pad", R"({"name":"Big Kick","pad_note":36,"track_index":0})"}}), 200, nullptr, true,
       "tracks.0.devices.0.drum_pads.0.name", R"("Big Kick")"},
      {"a pad by its note", "/api/drum_pad", R"({"track_index":0,"pad_note":38.7,"name":"Snare 2"})",
       commands({{"rename_drum_pad", R"({"name":"Snare 2","pad_note":38,"track_index":0})"}}), 200, nullptr, true,
       "tracks.0.devices.0.drum_pads.2.name", R"("Snare 2")"},
      {"Live refuses a track without a rack", "/api/drum_pad", R"({"track_index":1,"name":"X"})",
       commands({{"rename_drum_pad", R"({"name":"X","pad_note":36,"track_index":1})"}}), 500,
       "Track 1 has no Drum Rack", false, "tracks.0.devices.0.drum_pads.2.name", R"("Snare 2")"},
  });
  EXPECT_EQ(rig.journal().size(), 0u);
}

TEST(DeviceRoutes, ParametersOfOneDevice) {
  ControlRig rig;
  Json params = Json::object();
  params["track_index"] = 1;
  params["device_index"] = 2;
  const Json expected = rig.sim.result("get_device_parameters", params).at("parameters");
  ASSERT_GT(expected.size(), 0u);

  const HttpResponse r = rig.bridge.get("/api/device?track_index=1&device_index=2");
  EXPECT_EQ(r.status, 200);
  const Json body = Json::parse(r.body);
  EXPECT_EQ(body.size(), 2u) << "ok and parameters, no result: " << r.body;
  EXPECT_EQ(body.at("parameters").dump(), expected.dump());

  rig.live_commands();
  EXPECT_EQ(rig.bridge.get("/api/device").status, 200);
  EXPECT_EQ(rig.live_commands().dump(), commands({{"get_device_parameters", R"({"device_index":0,"track_index":0})"}}).dump())
      << "no query is device 0 of track 0";

  struct Case {
    const char* target;
    const char* error;
  };
  const Case refused[] = {
      {"/api/device?track_index=x", "Invalid integer for track_index: x"},
      {"/api/device?track_index=1&device_index=z2", "Invalid integer for device_index: z2"},
      {"/api/device?track_index=%2B-1", "Invalid integer for track_index: +-1"},
      {"/api/device?track_index=99999999999", "Invalid integer for track_index: 99999999999"},
      {"/api/device?track_index=9", "Track index 9 out of range"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.target);
    const HttpResponse bad = rig.bridge.get(c.target);
    EXPECT_EQ(bad.status, 503);
    EXPECT_EQ(bad.body, Json::parse(std::string(R"({"ok":false,"error":")") + c.error + "\"}").dump());
  }
}

TEST(BrowserRoute, Browsing) {
  ControlRig rig;
  struct Case {
    const char* query;
    Json sent;
  };
  const Case cases[] = {
      {"", commands({{"get_browser_tree", R"({"category_type":"instruments"})"}})},
      {"?path=", commands({{"get_browser_tree", R"({"category_type":"instruments"})"}})},
      {"?category=samples", commands({{"get_browser_tree", R"({"category_type":"samples"})"}})},
      {"?path=instruments%2FDrum+Rack", commands({{"get_browser_items_at_path", R"({"path":"instruments/Drum Rack"})"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    rig.live_commands();
    const HttpResponse r = rig.bridge.get(std::string("/api/browser") + c.query);
    EXPECT_EQ(r.status, 200) << r.body;
    const Json body = Json::parse(r.body);
    EXPECT_EQ(body.at("ok"), Json(true));
    EXPECT_TRUE(body.at("result").is_object());
    EXPECT_EQ(rig.live_commands().dump(), c.sent.dump());
  }
  const HttpResponse missing = rig.bridge.get("/api/browser?path=nowhere");
  EXPECT_EQ(missing.status, 503);
  EXPECT_EQ(missing.body, R"({"error":"Browser path not found: nowhere","ok":false})");
}

TEST(BrowserRoute, Loading) {
  ControlRig rig;
  check_route_rows(rig, {
      {"an instrument replaces the track's", "/api/browser", R"({"uri":"query:Instruments#Operator","track_index":3})",
       commands({{"load_browser_item", R"({"item_uri":"query:Instruments#Operator","track_index":3})"}}), 200, nullptr,
       true, "tracks.3.devices.0.name", R"("Operator")"},
      {"a sample into a drum pad", "/api/browser",
       R"({"uri":"query:Samples#One%20Shots:Kick%2001.wav","track_index":0,"pad_note":38})",
       commands({{"load_drum_pad", R"({"item_uri":"query:Samples#One%20Shots:Kick%2001.wav","pad_note":38,"track_index":0})"}}),
       200, nullptr, true, "tracks.0.devices.0.drum_pads.2.name", R"("Kick 01")"},
      {"a pad note in a string is no pad", "/api/browser",
       R"({"uri":"query:Samples#One%20Shots:Kick%2001.wav","track_index":3,"pad_note":"38"})",
       commands({{"load_browser_item", R"({"item_uri":"query:Samples#One%20Shots:Kick%2001.wav","track_index":3})"}}),
       200, nullptr, true, "tracks.3.devices.0.name", R"("Kick 01")"},
      {"Live refuses an instrument on an audio track", "/api/browser",
       R"({"uri":"query:Instruments#Operator","track_index":4})",
       commands({{"load_browser_item", R"({"item_uri":"query:Instruments#Operator","track_index":4})"}}), 500,
       "Cannot load Operator onto track 4: it is not a MIDI track", false, "tracks.3.devices.0.name", R"("Kick 01")"},
      {"no uri", "/api/browser", R"({"track_index":3})", commands({}), 400, "Missing browser item uri", false,
       "tracks.3.devices.0.name", R"("Kick 01")"},
      {"an empty uri", "/api/browser", R"({"uri":"","track_index":3})", commands({}), 400, "Missing browser item uri",
       false, "tracks.3.devices.0.name", R"("Kick 01")"},
      {"a uri that is not text", "/api/browser", R"({"uri":5,"track_index":3})", commands({}), 400,
       "Missing browser item uri", false, "tracks.3.devices.0.name", R"("Kick 01")"},
  });
  // The state shows the loaded instrument at once.
  EXPECT_EQ(at_path(rig.state(), "tracks.3.devices.0.name").dump(), R"("Kick 01")");
}

}  // namespace
