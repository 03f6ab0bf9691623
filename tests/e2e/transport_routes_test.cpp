// POST /api/transport and /api/scene against the real bridge and simulator: what reached Live,
// the answer, the broadcast a second client saw, the cached set, and the set read back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/control_rig.h"
#include "support/fake_peer.h"
#include "support/fake_tools/fake_osascript.h"
#include "support/ws_client.h"

using namespace corvalink;

namespace {

using namespace testsupport;

constexpr const char* kAccessibility =
    "Autorise Accessibilité macOS pour Corvalink (corvalink-bridge) dans Réglages Système → "
    "Confidentialité et sécurité → Accessibilité";

// Rows run in order on one set: each starts from the state the previous ones left.
TEST(TransportRoute, ActionsReachLiveAndTheOtherClients) {
  ControlRig rig;
  const char* t = "/api/transport";
  check_route_rows(rig, {
      {"play", t, R"({"action":"play"})", commands({{"start_playback", "{}"}}), 200, "sync_transport", false,
       "session.is_playing", "true"},
      {"stop", t, R"({"action":"stop"})", commands({{"stop_playback", "{}"}}), 200, "sync_transport", false,
       "session.is_playing", "false"},
      {"capture", t, R"({"action":"capture"})", commands({{"capture_midi", "{}"}}), 200, "sync_transport", false, nullptr, nullptr},
      {"capture_midi is the same", t, R"({"action":"capture_midi"})", commands({{"capture_midi", "{}"}}), 200, "sync_transport",
       false, nullptr, nullptr},
      {"tempo below the range", t, R"({"action":"tempo","tempo":10})", commands({{"set_tempo", R"({"tempo":20})"}}), 200,
       R"({"cid":"phone","t":"sync_tempo","tempo":20})", false, "session.tempo", "20"},
      {"tempo above the range", t, R"({"action":"tempo","tempo":1200})", commands({{"set_tempo", R"({"tempo":999})"}}),
       200, R"({"cid":"phone","t":"sync_tempo","tempo":999})", false, "session.tempo", "999"},
      {"a fractional tempo", t, R"({"action":"tempo","tempo":128.5})", commands({{"set_tempo", R"({"tempo":128.5})"}}),
       200, R"({"cid":"phone","t":"sync_tempo","tempo":128.5})", false, "session.tempo", "128.5"},
      {"no tempo is 120", t, R"({"action":"tempo"})", commands({{"set_tempo", R"({"tempo":120})"}}), 200,
       R"({"cid":"phone","t":"sync_tempo","tempo":120})", false, "session.tempo", "120"},
      {"a tempo in a string counts as missing", t, R"({"action":"tempo","tempo":"140"})",
       commands({{"set_tempo", R"({"tempo":120})"}}), 200, R"({"cid":"phone","t":"sync_tempo","tempo":120})", false,
       "session.tempo", "120"},
      {"undo takes the tempo moves back as one step", t, R"({"action":"undo"})", commands({{"undo", "{}"}}), 200,
       "sync_transport", false, "session.tempo", "124"},
      {"redo", t, R"({"action":"redo"})", commands({{"redo", "{}"}}), 200, "sync_transport", false, "session.tempo", "120"},
      {"unknown action", t, R"({"action":"rewind"})", commands({}), 400, "Unknown transport action", false, nullptr,
       nullptr},
      {"no action", t, R"({})", commands({}), 400, "Unknown transport action", false, nullptr, nullptr},
      {"an action that is not a string", t, R"({"action":1})", commands({}), 400, "Unknown transport action", false,
       nullptr, nullptr},
      {"actions are exact", t, R"({"action":"Play"})", commands({}), 400, "Unknown transport action", false, nullptr,
       nullptr},
  });
  EXPECT_EQ(rig.journal().size(), 0u) << "transport actions other than saving are not journaled";
  // The transport leaves the cached set alone: the state shows the tempo once the cache has aged.
  EXPECT_TRUE(sim_eventually([&] { return at_path(rig.state(), "session.tempo").dump() == "120"; }));
}

// The nudge answers at once; its restore arrives 280 ms later, from the bridge alone.
TEST(TransportRoute, NudgeRestoresTheBaseTempo) {
  ControlRig rig;
  ASSERT_EQ(rig.post("/api/transport", R"({"action":"tempo","tempo":130})").status, 200);
  ASSERT_TRUE(rig.next_broadcast(std::chrono::seconds(5)));
  struct Case {
    const char* why;
    const char* body;
    const char* first;
    const char* restore;
    bool asks_live;
  };
  const Case cases[] = {
      {"the client's base", R"({"action":"nudge","delta":-3,"base_tempo":124})", "121", "124", false},
      {"Live's tempo, nudged up by 2", R"({"action":"nudge"})", "126", "124", true},
      {"clamped going up, restored as read", R"({"action":"nudge","delta":5,"base_tempo":998})", "999", "998", false},
      {"a base in a string is not a base", R"({"action":"nudge","delta":1,"base_tempo":"90"})", "999", "998", true},
      {"a base beyond Live's range is brought within it", R"({"action":"nudge","delta":-600,"base_tempo":1500})", "399",
       "999", false},
      {"and one below it", R"({"action":"nudge","delta":3,"base_tempo":-1})", "23", "20", false},
      {"and one far beyond it", R"({"action":"nudge","delta":0,"base_tempo":1e308})", "999", "999", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    rig.live_commands();
    const HttpResponse r = rig.post("/api/transport", c.body);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Json::parse(r.body).at("result").at("tempo").dump(), c.first);
    Json sent = Json::array();
    ASSERT_TRUE(sim_eventually([&] {
      const Json more = rig.live_commands(true);
      for (const Json& e : more.get_array()) sent.push_back(e);
      return sim_count(sent, "set_tempo") >= 2;
    })) << sent.dump();
    std::vector<std::string> tempos;
    for (const Json& e : sent.get_array()) {
      if (e.at("type") == Json("set_tempo")) tempos.push_back(e.at("params").at("tempo").dump());
    }
    EXPECT_EQ(tempos, (std::vector<std::string>{c.first, c.restore}));
    if (c.asks_live) {
      ASSERT_GT(sent.size(), 0u);
      EXPECT_EQ(sent.get_array().front().at("type"), Json("get_session_info")) << "the base is read first";
    }
    EXPECT_FALSE(rig.next_broadcast(std::chrono::milliseconds(100))) << "a nudge is not announced";
  }
}

// A restore that Live refuses cannot fail the request (it was answered long ago): every client
// is told instead.
TEST(TransportRoute, RefusedRestoreIsBroadcast) {
  FakePeer live([](PeerConnection& c, int) {
    int tempos = 0;
    while (std::optional<std::string> request = c.read_request()) {
      const bool restore = request->find("set_tempo") != std::string::npos && ++tempos == 2;
      c.send(restore ? R"({"status":"error","message":"Tempo refusé"})" : R"({"status":"success","result":{}})");
    }
  });
  Bridge bridge(BridgeOptions{{{"ABLETON_PORT", std::to_string(live.port())}}});
  WsTestClient watcher(bridge.port(), "/ws");
  ASSERT_TRUE(watcher.joined());
  const HttpResponse r = bridge.post("/api/transport", R"({"action":"nudge","delta":-6,"base_tempo":150})");
  ASSERT_EQ(r.status, 200) << r.body;
  const std::optional<Json> err = watcher.read_type("err");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->dump(),
            Json::parse(R"({"action":"nudge_restore","expected_tempo":150,"message":"Tempo refusé","t":"err"})").dump());
}

// A Live whose session info has no tempo: the nudge fails before it changes anything.
TEST(TransportRoute, NudgeWithoutAReadableTempoFails) {
  FakePeer live([](PeerConnection& c, int) {
    while (c.read_request()) c.send(R"({"status":"success","result":{"track_count":0}})");
  });
  Bridge bridge(BridgeOptions{{{"ABLETON_PORT", std::to_string(live.port())}}});
  const HttpResponse r = bridge.post("/api/transport", R"({"action":"nudge"})");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"Impossible de lire le tempo actuel de Live","ok":false})");
  for (const std::string& request : live.requests()) {
    EXPECT_EQ(request.find("set_tempo"), std::string::npos) << request;
  }
}

TEST(TransportRoute, LiveFailureAnswers500WithItsMessage) {
  FakePeer live([](PeerConnection& c, int) {
    while (c.read_request()) c.send(R"({"status":"error","message":"Live is busy"})");
  });
  Bridge bridge(BridgeOptions{{{"ABLETON_PORT", std::to_string(live.port())}}});
  const HttpResponse r = bridge.post("/api/transport", R"({"action":"tempo","tempo":100})");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, R"({"error":"Live is busy","ok":false})");
}

// Saving goes through osascript: Live is brought forward and the keys typed.
TEST(TransportRoute, ShortcutsTypeIntoLive) {
  FakeOsascript osascript;
  ControlRig rig(osascript.env(0));
  struct Case {
    const char* action;
    const char* keystroke;
    const char* label;
  };
  const Case cases[] = {
      {"save", R"(tell application "System Events" to keystroke "s" using {command down})", "Set Live sauvegardé (⌘S)"},
      {"save_as", R"(tell application "System Events" to keystroke "s" using {command down, shift down})",
       "Sauvegarder sous… (⌘⇧S)"},
      {"new_set", R"(tell application "System Events" to keystroke "n" using {command down})", "Nouveau Set (⌘N)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const RouteStep step = rig.run("/api/transport", std::string(R"({"action":")") + c.action + "\"}");
    EXPECT_EQ(step.answer.status, 200);
    EXPECT_EQ(step.answer.body, std::string(R"({"ok":true,"result":{"action":")") + c.action + R"(","saved":true}})");
    EXPECT_EQ(step.sent.dump(), "[]") << "Live hears the keys, not a command";
    ASSERT_FALSE(osascript.runs().empty());
    EXPECT_EQ(osascript.runs().back(),
              (std::vector<std::string>{"-e", R"(tell application id "com.ableton.live" to activate)", "-e",
                                        "delay 0.15", "-e", c.keystroke}));
    const Json entry = rig.journal().get_array().back();
    EXPECT_EQ(entry.at("kind"), Json("save"));
    EXPECT_EQ(entry.at("label"), Json(c.label));
    EXPECT_EQ(entry.at("detail"), Json(""));
  }
  EXPECT_EQ(osascript.runs().size(), 3u);
}

// Without the Accessibility permission osascript fails; on a machine without osascript the
// shell does. Either way the client is told how to grant it, and nothing is journaled.
TEST(TransportRoute, ShortcutRefusedByMacOS) {
  FakeOsascript osascript;
  struct Case {
    const char* why;
    std::map<std::string, std::string> env;
    std::size_t runs;  // of the fake osascript
  };
  const Case cases[] = {
      {"osascript refuses", osascript.env(1), 1},
      {"no osascript at all", {{"PATH", "/usr/bin:/bin"}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ControlRig rig(c.env);
    const std::size_t runs_before = osascript.runs().size();
    const HttpResponse r = rig.post("/api/transport", R"({"action":"save"})");
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, Json::parse(std::string(R"({"ok":false,"error":")") + kAccessibility + "\"}").dump());
    EXPECT_EQ(rig.journal().size(), 0u);
    EXPECT_EQ(osascript.runs().size() - runs_before, c.runs);
  }
}

// Scene operations pass through; all but launching drop the cached set.
TEST(SceneRoute, ActionsPassThrough) {
  ControlRig rig;
  const char* s = "/api/scene";
  check_route_rows(rig, {
      {"defaults: fire scene 0", s, "{}", commands({{"scene_action", R"({"action":"fire","scene_index":0})"}}), 200,
       "sync_scene", false, "session.selected_scene", "0"},
      {"fire another", s, R"({"action":"fire","scene_index":2})",
       commands({{"scene_action", R"({"action":"fire","scene_index":2})"}}), 200, "sync_scene", false,
       "session.selected_scene", "2"},
      {"create with a name", s, R"({"action":"create","scene_index":-1,"name":"Drop"})",
       commands({{"scene_action", R"({"action":"create","name":"Drop","scene_index":-1})"}}), 200, "sync_scene", true,
       "session.scenes.8.name", R"("Drop")"},
      {"a name that is not text is sent empty", s, R"({"action":"rename","scene_index":8,"name":7})",
       commands({{"scene_action", R"({"action":"rename","name":"","scene_index":8})"}}), 200, "sync_scene", true,
       "session.scenes.8.name", R"("")"},
      {"delete", s, R"({"action":"delete","scene_index":3})",
       commands({{"scene_action", R"({"action":"delete","scene_index":3})"}}), 200, "sync_scene", true,
       "session.scene_count", "8"},
      {"an action Live does not know fails there", s, R"({"action":"explode","scene_index":0})",
       commands({{"scene_action", R"({"action":"explode","scene_index":0})"}}), 500, "Unknown scene action: explode",
       false, "session.scene_count", "8"},
      {"a scene out of range fails there", s, R"({"action":"delete","scene_index":40})",
       commands({{"scene_action", R"({"action":"delete","scene_index":40})"}}), 500, "Scene index 40 out of range",
       false, "session.scene_count", "8"},
  });
  EXPECT_EQ(rig.journal().size(), 0u);
}

}  // namespace
