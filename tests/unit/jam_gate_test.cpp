// The jam step of the POST pipeline: path (by the rule its route declares) and body to class, track and destructive flag, and
// the request policy's answer for whole requests.
#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "api/policy.h"
#include "api/jam_rights.h"
#include "api/routes.h"
#include "api/ws_messages.h"
#include "config/config.h"
#include "jam/jam.h"
#include "jam/jam_gate.h"
#include "jam/jam_state.h"
#include "support/test_services.h"

using namespace corvalink;

namespace {

TEST(JamGateClassify, Table) {
  struct Case {
    const char* path;
    const char* body;
    bool skipped;
    const char* cls;
    int track;
    bool destructive;
    const char* why;
  };
  const Case cases[] = {
      {"/api/jam", R"({"action":"delete","track_index":3})", true, "", -1, false, "jam administration is never gated"},
      {"/api/journal", R"({})", true, "", -1, false, "journal notes are never gated"},
      {"/api/jam/", R"({})", false, "admin", -1, false, "exact comparison: a trailing slash is another path"},
      {"/api/transport", R"({"action":"play"})", false, "transport", -1, false, "transport"},
      {"/api/scene", R"({"action":"delete","track_index":2})", false, "transport", 2, false, "scene is transport, never destructive"},
      {"/api/arrangement", R"({})", false, "transport", -1, false, "arrangement"},
      {"/api/browser", R"({})", false, "transport", -1, false, "browser"},
      {"/api/track", R"({"action":"delete","track_index":1})", false, "transport", 1, false, "track deletion is not flagged"},
      {"/api/learn", R"({})", false, "transport", -1, false, "learn"},
      {"/api/clip", R"({"action":"fire","track_index":4})", false, "clip", 4, false, "clip launch"},
      {"/api/clip", R"({"action":"delete"})", false, "clip", -1, true, "clip delete"},
      {"/api/clip", R"({"action":"clear"})", false, "clip", -1, true, "clip clear"},
      {"/api/clip", R"({"action":"delete_clip"})", false, "clip", -1, true, "clip delete_clip"},
      {"/api/clip", R"({"action":"Delete"})", false, "clip", -1, false, "actions compare case-sensitively"},
      {"/api/clip", R"({"action":["delete"]})", false, "clip", -1, false, "a non-string action reads as empty"},
      {"/api/clip/notes", R"({"action":"clear","track_index":0})", false, "clip", 0, true, "notes clear"},
      {"/api/mixer", R"({"action":"send","track_index":2})", false, "fx", 2, false, "a send move is an effect"},
      {"/api/mixer", R"({"action":"volume"})", false, "mixer", -1, false, "other mixer moves"},
      {"/api/mixer", R"({"action":"delete"})", false, "mixer", -1, false, "mixer is never destructive"},
      {"/api/device", R"({"action":"delete"})", false, "fx", -1, true, "device delete"},
      {"/api/device", R"({"action":"remove"})", false, "fx", -1, true, "device remove"},
      {"/api/device", R"({"action":"clear"})", false, "fx", -1, false, "clear is not destructive for devices"},
      {"/api/midi", R"({"action":"delete"})", false, "keys", -1, false, "midi"},
      {"/api/param", R"({})", false, "admin", -1, false, "param"},
      {"/api/drum_pad", R"({})", false, "admin", -1, false, "drum pad"},
      {"/api/automation", R"({})", false, "admin", -1, false, "automation"},
      {"/api/remote", R"({})", false, "admin", -1, false, "remote"},
      {"/api/cleanup", R"({})", false, "admin", -1, false, "cleanup"},
      {"/nowhere", R"({})", false, "admin", -1, false, "unknown path"},
      {"/api/clip", R"({"track_index":2.9})", false, "clip", 2, false, "a double track truncates"},
      {"/api/clip", R"({"track_index":-2.9})", false, "clip", -2, false, "toward zero"},
      {"/api/clip", R"({"track_index":true})", false, "clip", 1, false, "true is track 1"},
      {"/api/clip", R"({"track_index":"3"})", false, "clip", -1, false, "a string is no track"},
      {"/api/clip", R"({"track_index":null})", false, "clip", -1, false, "null is no track"},
      {"/api/clip", R"({"track_index":4294967299})", false, "clip", INT_MAX, false, "too large saturates, never wraps to 3"},
      {"/api/clip", R"({"track_index":4294967295})", false, "clip", INT_MAX, false, "never wraps to -1"},
      {"/api/clip", R"({"track_index":-4294967296})", false, "clip", INT_MIN, false, "too small saturates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body + ": " + c.why);
    JamGateClass g = jam_gate_classify(post_jam_rule(c.path), Json::parse(c.body));
    EXPECT_EQ(g.skipped, c.skipped);
    if (c.skipped) continue;
    EXPECT_EQ(g.action_class, c.cls);
    EXPECT_EQ(g.track_index, c.track);
    EXPECT_EQ(g.destructive, c.destructive);
  }
}

// Whole requests through the gate, jam mode on, for a "public" member on track 3 and others.
TEST(JamHttpGate, Requests) {
  JamTable table;
  table.jam_enabled = true;
  table.jam_admin_id = "chef";
  table.jam_assignments["p"] = jam_role_defaults("public", "P", 3);
  table.jam_assignments["m"] = jam_role_defaults("melody", "M", 0);
  JamState jam(std::move(table));
  const Config config;
  Activity activity;
  const ApiPolicy policy(config, 0, jam, activity);
  struct Case {
    const char* path;
    const char* body;
    const char* cid;
    bool loopback;
    const char* expect;
    const char* why;
  };
  const Case cases[] = {
      {"/api/clip", R"({"action":"fire","track_index":3})", "p", false, "", "own track"},
      {"/api/clip", R"({"action":"fire","track_index":4})", "p", false, "Piste non autorisée pour ton rôle", "other track"},
      {"/api/clip", R"({"action":"fire","track_index":4294967299})", "p", false, "Piste non autorisée pour ton rôle",
       "an index that would wrap to 3 is still another track"},
      {"/api/clip", R"({"action":"delete","track_index":3})", "p", false,
       "Action destructive réservée au Chef d'orchestre", "deleting on the own track"},
      {"/api/param", R"({})", "m", false, "Action réservée au Chef d'orchestre", "param from melody"},
      {"/api/transport", R"({"action":"play"})", "m", false, "Transport et tempo réservés au Chef d'orchestre", "transport"},
      {"/api/midi", R"({})", "m", false, "", "keys for melody"},
      {"/api/transport", R"({})", "", false, "Participant non inscrit dans le tableau Jam", "LAN without id"},
      {"/api/transport", R"({})", "", true, "", "the Mac itself"},
      {"/api/jam", R"({"action":"kick"})", "", false, "", "jam administration is never gated"},
      {"/api/journal", R"({})", "stranger", false, "", "notes are never gated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body + " from \"" + c.cid + "\": " + c.why);
    Request req;
    req.method = "POST";
    req.path = c.path;
    req.body = Json::parse(c.body);
    req.client_id = c.cid;
    req.loopback = c.loopback;
    const std::optional<Reply> refusal = policy.jam_gate(req);
    EXPECT_EQ(refusal ? refusal->body.at("error").as_string() : "", c.expect);
    if (refusal) {
      EXPECT_EQ(refusal->status, 403);
      EXPECT_EQ(refusal->body.at("jam_denied"), Json(true));
    }
  }
}

}  // namespace

namespace {

// Whether the answered rights let `track` through for `name`.
bool may(const Json& you, std::string_view name, int track) {
  const Json& v = you.at("may").at(std::string(name));
  if (v.is_bool()) return v.as_bool(false);
  EXPECT_TRUE(v.is_array()) << name << ": " << v.dump();
  if (track < 0) return true;
  for (const Json& t : v.get_array()) {
    if (t.as_int(-2) == track) return true;
  }
  return false;
}

// The rights a client is told are the gate's own verdicts: for every declared name, every kind
// of sender and every track, "may" allows exactly what the gate lets through.
TEST(JamRights, AreTheGatesVerdicts) {
  JamTable table;
  table.jam_admin_id = "chef";
  table.jam_assignments["p"] = jam_role_defaults("public", "P", 3);
  table.jam_assignments["m"] = jam_role_defaults("melody", "M", 0);
  table.jam_assignments["m"]["tracks"] = Json::parse("[2, 5]");
  table.jam_assignments["f"] = jam_role_defaults("fx", "F", 1);
  table.jam_assignments["d"] = jam_role_defaults("drums", "D", -1);
  table.jam_assignments["x"] = jam_role_defaults("bass", "X", 0);
  table.jam_assignments["x"]["muted"] = true;
  table.jam_assignments["boss"] = jam_role_defaults("admin", "B", 0);
  table.jam_assignments["odd"] = Json(5);  // a bulk import may store anything

  JamState jam(table);

  struct Rule {
    std::string_view name;
    const JamRule* rule;
  };
  std::vector<Rule> rules;
  for (const PostRoute& r : post_routes()) {
    if (r.answer && r.jam.action_class != JamClass::kUngated) rules.push_back({r.path, &r.jam});
  }
  for (const WsMessageRule& m : ws_message_rules()) rules.push_back({m.t, m.jam});

  struct Sender {
    const char* id;
    bool loopback;
  };
  const Sender senders[] = {{"chef", false}, {"boss", false}, {"p", false}, {"m", false}, {"f", false},
                            {"d", false},    {"x", false},    {"odd", false}, {"", false}, {"", true},
                            {"stranger", false}, {"p", true}};
  struct Mode {
    bool enabled, frozen;
  };
  for (const Mode mode : {Mode{true, false}, Mode{true, true}, Mode{false, false}}) {
    jam.edit([&](JamTable& t) {
      t.jam_enabled = mode.enabled;
      t.jam_frozen = mode.frozen;
    });
    for (const Sender& who : senders) {
      const Json you = jam.read([&](const JamTable& t) { return jam_rights(t, who.id, who.loopback); });
      for (const Rule& r : rules) {
        for (int track = -1; track <= 6; ++track) {
          SCOPED_TRACE(std::string(r.name) + " on track " + std::to_string(track) + " from \"" + who.id + "\"" +
                       (who.loopback ? " (the Mac)" : "") + (mode.enabled ? "" : ", jam off") +
                       (mode.frozen ? ", frozen" : ""));
          Json body = Json::object();
          if (!r.rule->track_member.empty()) body[std::string(r.rule->track_member)] = track;
          const JamVerdict verdict = jam_judge(jam, *r.rule, body, who.id, who.loopback);
          EXPECT_EQ(may(you, r.name, track), verdict.refusal.empty()) << verdict.refusal;
          EXPECT_EQ(you.at("admin").as_bool(false), verdict.is_admin);
        }
      }
    }
  }
}

// A route that forgets its jam class does not register: the bridge would not start.
TEST(JamRoutes, ARouteWithoutAClassFailsToRegister) {
  testsupport::TestServices env;
  const PostRoute declared[] = {{"/api/new", {.action_class = JamClass::kClip},
                                 [](Services&, Request&) { return ok_result(Json()); }}};
  EXPECT_EQ(post_table(env.services, declared).size(), 1u);
  // What a registration that leaves out its rule holds: the default, undeclared one.
  const PostRoute forgotten[] = {
      {.path = "/api/new", .jam = {}, .answer = [](Services&, Request&) { return ok_result(Json()); }}};
  EXPECT_THROW(post_table(env.services, forgotten), std::logic_error);
  const PostRoute unrouted[] = {{.path = "/api/nothing", .jam = {}}};
  EXPECT_THROW(post_table(env.services, unrouted), std::logic_error) << "a path judged without a route declares too";
}

// The member volume ceiling holds on every road a fader takes: over HTTP as over the socket.
TEST(JamHttpGate, CapsAMembersTrackVolume) {
  JamState jam;
  const Config config;
  Activity activity;
  const ApiPolicy policy(config, 0, jam, activity);
  struct Case {
    const char* body;
    bool loopback;
    const char* value;
    const char* why;
  };
  const Case cases[] = {
      {R"({"action":"volume","track_index":1,"value":1.0})", false, "0.85", "a phone is capped"},
      {R"({"action":"volume","track_index":1,"value":1})", false, "0.85", "an integer too"},
      {R"({"action":"volume","track_index":1,"value":0.5})", false, "0.5", "below the cap"},
      {R"({"action":"volume","track_index":1,"value":true})", false, "true", "not a number: read as 0 later"},
      {R"({"action":"volume","track_index":1,"value":1.0})", true, "1.0", "the Mac is admin"},
      {R"({"action":"pan","track_index":1,"value":1.0})", false, "1.0", "only the volume"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.body) + ": " + c.why);
    Request req;
    req.method = "POST";
    req.path = "/api/track";
    req.body = Json::parse(c.body);
    req.loopback = c.loopback;
    ASSERT_FALSE(policy.jam_gate(req).has_value());
    EXPECT_EQ(req.body.at("value").dump(), Json::parse(c.value).dump());
  }
}

}  // namespace
