// The jam step of the POST pipeline: path and body to class, track and destructive flag, and
// the request policy's answer for whole requests.
#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>

#include "api/policy.h"
#include "config/config.h"
#include "jam/jam.h"
#include "jam/jam_gate.h"
#include "jam/jam_state.h"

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
    JamGateClass g = jam_gate_classify(c.path, Json::parse(c.body));
    EXPECT_EQ(g.skipped, c.skipped);
    if (c.skipped) continue;
    EXPECT_EQ(g.action_class, c.cls);
    EXPECT_EQ(g.track_index, c.track);
    EXPECT_EQ(g.destructive, c.destructive);
  }
}

// Whole requests through the gate, jam mode on, for a "public" member on track 3 and others.
TEST(JamHttpGate, Requests) {
  JamState jam;
  jam.jam_enabled = true;
  jam.jam_admin_id = "chef";
  jam.jam_assignments["p"] = jam_role_defaults("public", "P", 3);
  jam.jam_assignments["m"] = jam_role_defaults("melody", "M", 0);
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
