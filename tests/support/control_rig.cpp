// Running one control request and collecting its effects.
#include "support/control_rig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace testsupport {

namespace {

// A built set is served from the cache for 1.5 s; a read later than this after the build says
// nothing about whether the request dropped it.
constexpr std::chrono::milliseconds kCacheTellWindow{1000};
// A broadcast goes out before the answer, so it is already waiting when the answer has come.
constexpr std::chrono::milliseconds kBroadcastWait{300};

std::map<std::string, std::string> rig_env(const SimProcess& sim, std::map<std::string, std::string> extra) {
  std::map<std::string, std::string> env = bridge_env_for(sim);
  for (auto& [k, v] : extra) env[k] = v;
  return env;
}

// Null instead of an exception lets a non-JSON answer show up as a failed comparison in the
// calling test.
Json parse_or_null(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const std::exception&) {
    return Json();
  }
}

}  // namespace

// Members initialise in declaration order: sim must exist before the bridge's environment is made
// from it, and the bridge needs its port before the watcher can connect.
ControlRig::ControlRig(std::map<std::string, std::string> extra_env)
    : bridge(BridgeOptions{rig_env(sim, std::move(extra_env))}),
      watcher(bridge.port(), "/ws?cid=watcher") {
  EXPECT_TRUE(watcher.upgraded()) << watcher.handshake().raw;
  EXPECT_TRUE(watcher.joined());
}

HttpResponse ControlRig::post(const std::string& path, const std::string& body, const std::string& cid) {
  std::map<std::string, std::string> headers = {{"content-type", "application/json"}};
  if (!cid.empty()) headers["x-corvalink-client"] = cid;
  return bridge.post(path, body, headers);
}

// The order of steps matters. The first state read caches the set and empties the command log, so
// what is logged next belongs to the request.
RouteStep ControlRig::run(const std::string& path, const std::string& body) {
  RouteStep step;
  state();
  step.answer = post(path, body);
  step.body = parse_or_null(step.answer.body);
  // Taken before the second state read, which empties the log again.
  step.sent = live_commands();
  step.broadcast = next_broadcast(kBroadcastWait);
  const auto built_before = built_at_;
  // The age counts from the last real build, which may lie in an earlier run. With 200 ms for the
  // request and the full 300 ms broadcast wait, 500 ms is inside the window; at 1100 ms `rebuilt`
  // stays nullopt.
  const bool cache_would_hold = std::chrono::steady_clock::now() - built_at_ < kCacheTellWindow;
  step.state = state();
  if (cache_would_hold) step.rebuilt = built_at_ != built_before;
  step.live = live_set();
  return step;
}

// The filter goes by type alone, so a get_session_info that a route itself sends is left out as
// well.
Json ControlRig::live_commands(bool with_polls) {
  const Json log = sim_command_log(sim, true);
  Json out = Json::array();
  for (const Json& entry : log.get_array()) {
    if (!with_polls && entry.at("type").as_string_or("") == "get_session_info") continue;
    out.push_back(entry);
  }
  return out;
}

std::optional<Json> ControlRig::next_broadcast(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Skipped messages use up the one deadline, so a steady telemetry stream cannot stretch the
    // wait. They are consumed and cannot be read later.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::optional<Json> msg = watcher.read_json(left);
    if (!msg) return std::nullopt;
    const std::string type = msg->at("t").as_string_or("");
    // What routes send; the telemetry's stream is skipped.
    if (type.rfind("sync_", 0) == 0 || type == "err" || type == "clip_notes" || type == "jam") return msg;
  }
}

Json ControlRig::state(const std::string& query) {
  live_commands();  // what came before is not this read's doing
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse r = bridge.get("/api/state" + query);
  // Track queries in the log are the sign of a build; a read served from the cache sends none.
  // Storing the time from before the request makes the set look slightly older than it is, not
  // younger.
  if (sim_count(live_commands(), "get_track_info") > 0) built_at_ = start;
  EXPECT_EQ(r.status, 200) << r.body;
  return parse_or_null(r.body).at("data");
}

// Asks the simulator directly, past the bridge and its cache. A track_count of 2 reads tracks 0
// and 1.
Json ControlRig::live_set() {
  Json set = Json::object();
  set["session"] = sim.result("get_session_info");
  Json tracks = Json::array();
  const std::int64_t count = set.at("session").at("track_count").as_int();
  for (std::int64_t i = 0; i < count; ++i) {
    Json params = Json::object();
    params["track_index"] = i;
    tracks.push_back(sim.result("get_track_info", params));
  }
  set["tracks"] = tracks;
  return set;
}

Json ControlRig::journal() { return parse_or_null(bridge.get("/api/journal").body).at("entries"); }

namespace {

// A command's report: {"t","cid","action", indices, "result"}, the indices being those of one of
// the Live commands the request caused, as it was sent them (a copy's are its target's).
void check_done_report(const Json& report, const std::string& type, const RouteStep& step) {
  EXPECT_EQ(report.at("t"), Json(type)) << report.dump();
  EXPECT_EQ(report.at("cid"), Json(kPhoneId));
  EXPECT_TRUE(report.at("action").is_string()) << report.dump();
  EXPECT_EQ(report.at("result"), step.body.at("result")) << "the answer's own result";
  auto addresses = [&](const Json& params) {
    for (const auto& [key, value] : report.get_object()) {
      if (key == "t" || key == "cid" || key == "action" || key == "result") continue;
      if (params.at(key) != value && params.at("target_" + key.str()) != value) return false;
    }
    return true;
  };
  bool found = false;
  for (const Json& command : step.sent.get_array()) found = found || addresses(command.at("params"));
  EXPECT_TRUE(found) << "indices as Live was sent them: " << report.dump() << " " << step.sent.dump();
}

}  // namespace

void check_route_rows(ControlRig& rig, const std::vector<RouteCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body + ": " + c.why);
    const RouteStep step = rig.run(c.path, c.body);
    EXPECT_EQ(step.answer.status, c.status) << step.answer.body;
    EXPECT_EQ(step.sent.dump(), c.sent.dump());
    if (c.status == 200) {
      EXPECT_EQ(step.body.at("ok"), Json(true));
      EXPECT_TRUE(step.body.at("result").is_object()) << step.answer.body;
    } else {
      Json refusal = Json::object();
      refusal["ok"] = false;
      refusal["error"] = c.error_or_broadcast;
      EXPECT_EQ(step.body.dump(), refusal.dump());
    }
    if (c.status == 200 && c.error_or_broadcast) {
      EXPECT_TRUE(step.broadcast) << "no broadcast";
      if (step.broadcast && c.error_or_broadcast[0] == '{') {
        EXPECT_EQ(step.broadcast->dump(), Json::parse(c.error_or_broadcast).dump());
      } else if (step.broadcast) {
        check_done_report(*step.broadcast, c.error_or_broadcast, step);
      }
    } else {
      EXPECT_FALSE(step.broadcast) << step.broadcast->dump();
    }
    if (step.rebuilt) {
      EXPECT_EQ(*step.rebuilt, c.rebuilt) << "cache dropped";
    }
    if (!c.live_path) continue;
    EXPECT_EQ(at_path(step.live, c.live_path).dump(), c.live_value);
    if (c.rebuilt && !at_path(step.state, c.live_path).is_null()) {
      EXPECT_EQ(at_path(step.state, c.live_path).dump(), c.live_value) << "the state is fresh at once";
    }
  }
}

Json commands(std::initializer_list<std::pair<const char*, const char*>> list) {
  Json out = Json::array();
  for (const auto& [type, params] : list) {
    Json entry = Json::object();
    entry["type"] = type;
    entry["params"] = Json::parse(params);
    out.push_back(entry);
  }
  return out;
}

// Walks by pointer and copies only the final value. "tracks.2.volume" enters the member, then
// index 2, then volume; with two tracks, index 2 is out of range and gives null. An empty path
// returns the whole value.
Json at_path(const Json& value, const std::string& path) {
  const Json* v = &value;
  std::stringstream parts(path);
  std::string part;
  while (std::getline(parts, part, '.')) {
    if (v->is_array()) {
      // A part that is not a number makes stoul throw when the current value is an array.
      const std::size_t i = std::stoul(part);
      if (i >= v->get_array().size()) return Json();
      v = &v->get_array()[i];
    } else {
      v = &v->at(part);
    }
  }
  return *v;
}

}  // namespace testsupport
