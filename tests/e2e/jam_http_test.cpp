// End-to-end jam mode over HTTP on loopback: the /api/jam snapshot and actions, and the jam step
// of the POST pipeline refusing with 403 "jam_denied" before any route runs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "json/json.h"
#include "support/bridge.h"

using namespace corvalink;

namespace {

using namespace testsupport;

constexpr const char* kClientHeader = "x-corvalink-client";
constexpr int kPassed = 0;

HttpResponse post_as(Bridge& b, const std::string& path, const std::string& body, const std::string& cid,
                     std::map<std::string, std::string> headers = {}) {
  if (!cid.empty()) headers[kClientHeader] = cid;
  return b.post(path, body, headers);
}

Json jam_of(const HttpResponse& r) {
  Json body = Json::parse(r.body);
  EXPECT_EQ(body.at("ok"), Json(true)) << r.body;
  return body.at("jam");
}

Json last_journal_entry(Bridge& b) {
  Json entries = Json::parse(b.get("/api/journal").body).at("entries");
  return entries.size() ? entries.get_array().back() : Json();
}

TEST(JamHttp, FreshSnapshot) {
  Bridge b;
  HttpResponse r = b.get("/api/jam");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
  const Json body = Json::parse(r.body);
  EXPECT_EQ(body.at("jam").dump(),
            R"({"admin_id":"","assignments":{},"enabled":false,"frozen":false,)"
            R"("wifi":{"password":"","ssid":"Corvalink-Jam"},"ws_clients":0})");
  EXPECT_EQ(body.at("you").at("admin"), Json(true)) << "the Mac reads its own rights: " << r.body;
  EXPECT_EQ(body.at("you").at("may").at("/api/remote"), Json(true));
}

// One jam session from switch-on to rotation, then the gate. Every request here comes from
// loopback, so a client id that is not registered (or none) is admin, and a registered
// non-admin member is not.
TEST(JamHttp, SessionAndGate) {
  Bridge b;
  HttpResponse on = post_as(b, "/api/jam", R"({"action":"toggle"})", "chef");
  ASSERT_EQ(on.status, 200) << on.body;
  Json jam = jam_of(on);
  EXPECT_EQ(jam.at("enabled"), Json(true));
  EXPECT_EQ(jam.at("admin_id"), Json("chef"));
  Json entry = last_journal_entry(b);
  EXPECT_EQ(entry.at("kind"), Json("jam"));
  EXPECT_EQ(entry.at("label"), Json("Mode Jam ON"));
  EXPECT_EQ(entry.at("detail"), Json("toggle"));

  ASSERT_EQ(post_as(b, "/api/jam", R"({"action":"join","role":"drums","track_index":0,"name":"Ana"})", "p1").status, 200);
  ASSERT_EQ(post_as(b, "/api/jam", R"({"action":"join","role":"bass","track_index":1})", "p2").status, 200);
  HttpResponse set = post_as(b, "/api/jam", R"({"action":"set_member","client_id":"p3","role":"melody","track_index":2})", "chef");
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(jam_of(set).at("assignments").at("p3").at("tracks").dump(), "[2]");

  HttpResponse rotated = post_as(b, "/api/jam", R"({"action":"rotate"})", "chef");
  ASSERT_EQ(rotated.status, 200) << rotated.body;
  const Json members = jam_of(rotated).at("assignments");
  struct Row {
    const char* id;
    const char* role;
    int track;
  };
  for (const Row& row : {Row{"p1", "bass", 1}, Row{"p2", "melody", 2}, Row{"p3", "drums", 0}}) {
    SCOPED_TRACE(row.id);
    EXPECT_EQ(members.at(row.id).at("role"), Json(row.role));
    EXPECT_EQ(members.at(row.id).at("track_index"), Json(row.track));
  }
  EXPECT_EQ(members.at("p1").at("name"), Json("Ana")) << "names stay with the person";

  // The gate, for p1 (now bass on track 1) and others. Status kPassed: anything but the jam
  // refusal (routes are added over time; /api/mixer, /api/clip/notes and unknown paths have no
  // POST route, so the router answers 404 once the gate lets them through).
  struct Case {
    const char* path;
    const char* body;
    const char* cid;
    int status;
    const char* error;
    const char* why;
  };
  const Case cases[] = {
      {"/api/param", R"({})", "p1", 403, "Action réservée au Chef d'orchestre", "admin class"},
      {"/api/transport", R"({"action":"play"})", "p1", 403, "Transport et tempo réservés au Chef d'orchestre", "transport"},
      {"/api/clip", R"({"action":"fire","track_index":0})", "p1", 403, "Piste non autorisée pour ton rôle", "old track"},
      {"/api/clip", R"({"action":"delete","track_index":1})", "p1", 403, "Action destructive réservée au Chef d'orchestre", "delete"},
      {"/api/clip/notes", R"({"track_index":1})", "p1", 404, "", "own track passes; no route"},
      {"/api/mixer", R"({"action":"send","track_index":1})", "p1", 403, "Effets / Sends non autorisés pour ton rôle", "sends"},
      {"/api/mixer", R"({"action":"volume","track_index":1})", "p1", 404, "", "mixer on the own track passes"},
      {"/api/midi", R"({})", "p1", kPassed, "", "keys pass"},
      {"/api/nowhere", R"({})", "p1", 403, "Action réservée au Chef d'orchestre", "unknown paths are admin-only"},
      {"/api/nowhere", R"({})", "chef", 404, "", "the admin passes"},
      {"/api/nowhere", R"({})", "", 404, "", "the Mac without id passes"},
      {"/api/journal", R"({"detail":"hi"})", "p1", 200, "", "journal notes are never gated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " from " + c.cid + ": " + c.why);
    HttpResponse r = post_as(b, c.path, c.body, c.cid);
    if (c.status == kPassed) {
      EXPECT_NE(r.status, 403) << r.body;
      continue;
    }
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status != 403) continue;
    EXPECT_EQ(r.body, Json::parse(std::string(R"({"ok":false,"jam_denied":true,"error":")") + c.error + "\"}").dump());
  }

  // The refusal carries the request's allowed origin like every other answer.
  const std::string own_page = "http://localhost:" + std::to_string(b.port());
  HttpResponse cors = post_as(b, "/api/param", "{}", "p1", {{"origin", own_page}});
  EXPECT_EQ(cors.status, 403);
  EXPECT_EQ(cors.header("access-control-allow-origin"), own_page);

  // A member may not switch jam mode off; the API answers its own refusal, without jam_denied.
  HttpResponse off = post_as(b, "/api/jam", R"({"action":"toggle"})", "p1");
  EXPECT_EQ(off.status, 403);
  EXPECT_EQ(off.body, R"({"error":"Action réservée au Chef d'orchestre","ok":false})");
  EXPECT_EQ(jam_of(b.get("/api/jam")).at("enabled"), Json(true));

  // Reading the state stamps nobody; a checked request does.
  const Json seen = jam_of(b.get("/api/jam")).at("assignments").at("p2").at("last_seen");
  EXPECT_EQ(jam_of(b.get("/api/jam")).at("assignments").at("p2").at("last_seen"), seen);

  // The pause refuses everyone but the admin, registered or not.
  ASSERT_EQ(post_as(b, "/api/jam", R"({"action":"freeze"})", "chef").status, 200);
  EXPECT_EQ(last_journal_entry(b).at("label"), Json("Jam EN PAUSE (Gel)"));
  HttpResponse paused = post_as(b, "/api/midi", "{}", "p2");
  EXPECT_EQ(paused.status, 403);
  EXPECT_EQ(Json::parse(paused.body).at("error"), Json("Jam en pause (Gel global par le Chef d'orchestre)"));
  EXPECT_EQ(post_as(b, "/api/nowhere", "{}", "chef").status, 404);

  // The Mac without id may always switch jam mode off; the table stays.
  HttpResponse mac_off = post_as(b, "/api/jam", R"({"action":"toggle"})", "");
  ASSERT_EQ(mac_off.status, 200);
  EXPECT_EQ(jam_of(mac_off).at("enabled"), Json(false));
  EXPECT_EQ(jam_of(mac_off).at("frozen"), Json(false));
  EXPECT_EQ(jam_of(mac_off).at("assignments").size(), 3u);
  EXPECT_EQ(last_journal_entry(b).at("label"), Json("Mode Jam OFF"));
  EXPECT_EQ(post_as(b, "/api/nowhere", "{}", "p1").status, 404) << "jam off: nothing is gated";
}

// The client id may also come from the cid query parameter.
TEST(JamHttp, ClientIdFromQuery) {
  Bridge b;
  ASSERT_EQ(post_as(b, "/api/jam", R"({"action":"toggle"})", "").status, 200);
  ASSERT_EQ(post_as(b, "/api/jam?cid=q1", R"({"action":"join"})", "").status, 200);
  HttpResponse r = b.post("/api/transport?cid=q1", "{}");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(Json::parse(r.body).at("jam_denied"), Json(true));
}

}  // namespace
