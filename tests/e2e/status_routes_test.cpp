// GET /api/health and /api/diag with the simulator up and with nothing listening on Live's
// port: the answers, the French check rows, and the smooth flag a snapshot leaves behind.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/bridge.h"
#include "support/sim.h"

using namespace corvalink;


namespace {

using namespace testsupport;

// Bridge environment with a known HTTP port, so the answers' "port" can be checked.
std::map<std::string, std::string> env_with_port(std::map<std::string, std::string> env, int& port) {
  port = free_tcp_port();
  env["CORVALINK_PORT"] = std::to_string(port);
  return env;
}

std::map<std::string, std::string> env_live_down() {
  return {{"ABLETON_HOST", "127.0.0.1"}, {"ABLETON_PORT", std::to_string(free_tcp_port())},
          {"ABLETON_UDP_PORT", std::to_string(free_udp_port())}};
}

Json get_json(Bridge& b, const std::string& path, int expected_status) {
  const HttpResponse r = b.get(path);
  EXPECT_EQ(r.status, expected_status) << r.body;
  return Json::parse(r.body);
}

Json keys_of(const Json& obj) {
  Json out = Json::array();
  for (const auto& [k, v] : obj.get_object()) out.push_back(k.view());
  return out;
}

const Json& row(const Json& diag, const char* id) {
  for (const Json& r : diag.at("links").get_array()) {
    if (r.at("id") == Json(id)) return r;
  }
  static const Json none;
  ADD_FAILURE() << "no row " << id;
  return none;
}

TEST(StatusRoutes, HealthWithLiveUp) {
  SimProcess sim;
  int port = 0;
  Bridge bridge(BridgeOptions{env_with_port(bridge_env_for(sim), port)});
  const Json h = get_json(bridge, "/api/health", 200);
  EXPECT_EQ(keys_of(h), Json(JsonArray{"auth_required", "lan_ip", "ok", "port", "session", "smooth_lom", "version",
                                       "ws_clients"}));
  EXPECT_EQ(h.at("ok"), Json(true));
  EXPECT_EQ(h.at("session"), sim.result("get_session_info")) << "the script's answer, whole";
  EXPECT_EQ(h.at("port"), Json(port));
  EXPECT_EQ(h.at("version"), Json("9.0-cpp"));
  EXPECT_EQ(h.at("ws_clients"), Json(0));
  EXPECT_EQ(h.at("smooth_lom"), Json(false)) << "no snapshot has been built yet";
}

TEST(StatusRoutes, HealthWithLiveDownIsTheFailureAnswer) {
  Bridge bridge(BridgeOptions{env_live_down()});
  const HttpResponse r = bridge.get("/api/health");
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, R"({"error":"Corvalink Live script unreachable","ok":false})");
}

TEST(StatusRoutes, DiagnosticsRows) {
  SimProcess sim;
  struct Case {
    const char* why;
    bool live_up;
  };
  const Case cases[] = {{"Live reachable", true}, {"nothing listening on Live's port", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int port = 0;
    const auto env = env_with_port(c.live_up ? bridge_env_for(sim) : env_live_down(), port);
    Bridge bridge(BridgeOptions{env});
    const Json d = get_json(bridge, "/api/diag", 200);
    EXPECT_EQ(keys_of(d), Json(JsonArray{"engine", "lan_ip", "links", "ok", "ws_clients", "ws_closed_behind"}));
    EXPECT_EQ(d.at("ok"), Json(c.live_up));
    EXPECT_EQ(d.at("engine"), Json("cpp20-native"));
    EXPECT_EQ(d.at("ws_clients"), Json(0));
    EXPECT_EQ(d.at("ws_closed_behind"), Json(0));
    Json ids = Json::array(), labels = Json::array();
    for (const Json& r : d.at("links").get_array()) {
      ids.push_back(r.at("id"));
      labels.push_back(r.at("label"));
      EXPECT_EQ(keys_of(r), Json(JsonArray{"detail", "id", "label", "ok"}));
    }
    EXPECT_EQ(ids, Json(JsonArray{"bridge", "tcp", "rs", "udp", "smooth"}));
    EXPECT_EQ(labels, Json(JsonArray{"Pont natif C++20", "TCP Corvalink Live", "Remote Script Live", "UDP Smooth LOM",
                                     "M4L Smooth LOM"}));

    EXPECT_EQ(row(d, "bridge").at("ok"), Json(true));
    EXPECT_EQ(row(d, "bridge").at("detail"), Json("v9.0-cpp \u00B7 port " + std::to_string(port) +
                                                  " \u00B7 CoreMIDI OFF"))
        << "the test bridge runs without MIDI";
    EXPECT_EQ(row(d, "tcp").at("ok"), Json(c.live_up));
    EXPECT_EQ(row(d, "tcp").at("detail"), Json("127.0.0.1:" + env.at("ABLETON_PORT")));
    EXPECT_EQ(row(d, "rs").at("ok"), Json(c.live_up));
    const std::string rs = row(d, "rs").at("detail").as_string_or("");
    if (c.live_up) {
      EXPECT_TRUE(std::regex_match(rs, std::regex("5 pistes \u00B7 [0-9]+ ms"))) << rs;
    } else {
      EXPECT_EQ(rs, "Corvalink Live script unreachable");
    }
    EXPECT_EQ(row(d, "udp").at("ok"), Json(true));
    EXPECT_EQ(row(d, "udp").at("detail"), Json("port " + env.at("ABLETON_UDP_PORT")));
    EXPECT_EQ(row(d, "smooth").at("ok"), Json(false));
    EXPECT_EQ(row(d, "smooth").at("detail"), Json("Mode Remote Script"));
  }
}

// The smooth flag is whatever the last snapshot found; health and diag only read it.
TEST(StatusRoutes, SmoothFlagFollowsTheLastSnapshot) {
  SimProcess sim({"--smooth-device", "--smooth-track", "1"});
  Bridge bridge(BridgeOptions{bridge_env_for(sim)});
  ASSERT_EQ(bridge.get("/api/state").status, 200);
  EXPECT_EQ(get_json(bridge, "/api/health", 200).at("smooth_lom"), Json(true));
  Json d = get_json(bridge, "/api/diag", 200);
  EXPECT_EQ(row(d, "smooth").at("ok"), Json(true));
  EXPECT_EQ(row(d, "smooth").at("detail"), Json("Actif"));

  sim.result("sim_smooth_device", Json(JsonObject{{"on", false}}));
  ASSERT_EQ(bridge.get("/api/state?full=1").status, 200) << "full after light rebuilds";
  EXPECT_EQ(get_json(bridge, "/api/health", 200).at("smooth_lom"), Json(false));
  d = get_json(bridge, "/api/diag", 200);
  EXPECT_EQ(row(d, "smooth").at("ok"), Json(false));
  EXPECT_EQ(row(d, "smooth").at("detail"), Json("Mode Remote Script"));
}

TEST(StatusRoutes, AuthRequiredReflectsTheConfigurationNotTheClient) {
  SimProcess sim;
  struct Case {
    const char* why;
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> headers;
    bool auth_required;
  };
  const std::vector<Case> cases = {
      {"the default PIN, asked from loopback which needs no token", {}, {}, true},
      {"PIN switched off", {{"CORVALINK_NO_PIN", "1"}}, {}, false},
      {"a token from the environment, presented", {{"CORVALINK_TOKEN", "s3cret"}}, {{"X-Corvalink-Token", "s3cret"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto env = bridge_env_for(sim);
    env.insert(c.env.begin(), c.env.end());
    Bridge bridge(BridgeOptions{env});
    const HttpResponse health = bridge.get("/api/health", c.headers);
    ASSERT_EQ(health.status, 200) << health.body;
    EXPECT_EQ(Json::parse(health.body).at("auth_required"), Json(c.auth_required));
    const HttpResponse state = bridge.get("/api/state", c.headers);
    ASSERT_EQ(state.status, 200) << state.body;
    EXPECT_EQ(Json::parse(state.body).at("data").at("auth_required"), Json(c.auth_required));
  }
}

TEST(StatusRoutes, HeadAndPost) {
  SimProcess sim;
  Bridge bridge(BridgeOptions{bridge_env_for(sim)});
  for (const char* path : {"/api/health", "/api/diag"}) {
    SCOPED_TRACE(path);
    const HttpResponse head = http_request(bridge.port(), "HEAD", path);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty()) << "headers only";
    EXPECT_GT(std::stoi(head.header("content-length")), 0) << "the length of the GET answer";
    const HttpResponse post = bridge.post(path, "{}");
    EXPECT_EQ(post.status, 404) << "read-only routes";
    EXPECT_EQ(post.body, "Not Found");
  }
}

}  // namespace
