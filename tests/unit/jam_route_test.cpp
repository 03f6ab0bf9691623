// The /api/jam route called directly: every action and its conversions, the admin checks, the
// member bound, rotation, the "jam" broadcast (read from a socketpair registered with the hub)
// and the journal entry.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/jam_route.h"
#include "api/journal.h"
#include "jam/jam.h"
#include "jam/jam_secrets.h"
#include "jam/jam_state.h"
#include "support/test_services.h"
#include "ws/hub.h"

using namespace corvalink;

namespace {

constexpr const char* kAdminOnly = "Action réservée au Chef d'orchestre";
constexpr const char* kTableFull = "Tableau Jam complet";
constexpr int kReadDeadlineMs = 10000;

// The value at a "/"-separated path of object keys; nullptr when a step is missing.
const Json* lookup(const Json& root, const std::string& path) {
  const Json* cur = &root;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string key = path.substr(start, end - start);
    if (!cur->is_object()) return nullptr;
    auto it = cur->get_object().find(key);
    if (it == cur->get_object().end()) return nullptr;
    cur = &it->second;
    start = end + 1;
  }
  return cur;
}

constexpr const char* kAbsent = "<absent>";

struct Expect {
  std::string path;  // into the snapshot
  std::string json;  // the expected value as JSON text, or kAbsent
};

void check_expectations(const Json& jam, const std::vector<Expect>& expects) {
  for (const auto& e : expects) {
    SCOPED_TRACE(e.path);
    const Json* v = lookup(jam, e.path);
    if (e.json == kAbsent) {
      EXPECT_EQ(v, nullptr) << v->dump();
      continue;
    }
    ASSERT_NE(v, nullptr) << jam.dump();
    EXPECT_EQ(v->dump(), Json::parse(e.json).dump());
  }
}

// One end of a socketpair registered with the hub as if it were a WebSocket session opened by
// `who` (by default a phone that named no id).
class WsPeer {
 public:
  explicit WsPeer(testsupport::TestServices& env, WsSessionInfo who = {}) : hub_(env.hub), sessions_(env.sessions) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) throw std::runtime_error("socketpair");
    client_ = hub_.add(fds_[1]);
    sessions_.join(client_, std::move(who));
  }
  ~WsPeer() {
    sessions_.leave(client_);
    hub_.remove(client_);
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  // The next server text frame, parsed; nullopt if none arrives before the deadline.
  std::optional<Json> next() {
    std::string head;
    if (!read_exact(2, head)) return std::nullopt;
    EXPECT_EQ(static_cast<unsigned char>(head[0]), 0x81) << "a final text frame";
    std::size_t len = static_cast<unsigned char>(head[1]);
    EXPECT_EQ(len & 0x80, 0u) << "server frames are not masked";
    std::size_t ext = len == 126 ? 2 : len == 127 ? 8 : 0;
    if (ext) {
      std::string bytes;
      if (!read_exact(ext, bytes)) return std::nullopt;
      len = 0;
      for (char b : bytes) len = (len << 8) | static_cast<unsigned char>(b);
    }
    std::string payload;
    if (!read_exact(len, payload)) return std::nullopt;
    return Json::parse(payload);
  }

 private:
  bool read_exact(std::size_t n, std::string& out) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadDeadlineMs);
    char buf[4096];
    while (out.size() < n) {
      pollfd p{fds_[0], POLLIN, 0};
      if (std::chrono::steady_clock::now() > deadline || ::poll(&p, 1, 100) < 0) return false;
      if (!(p.revents & POLLIN)) continue;
      ssize_t got = ::recv(fds_[0], buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) return false;
      out.append(buf, static_cast<std::size_t>(got));
    }
    return true;
  }

  WsHub& hub_;
  WsSessions& sessions_;
  int fds_[2] = {-1, -1};
  std::shared_ptr<WsClient> client_;
};

class JamRoute : public ::testing::Test {
 protected:
  WsHub& hub() { return env_.hub; }

  // `cid` is the client id as the request policy left it (verified or demoted to ""); `address`
  // the phone's, as the connection gave it.
  Reply post(const std::string& body, const std::string& cid, bool loopback = false, const std::string& secret = "",
             const std::string& address = "") {
    Request req;
    req.method = "POST";
    req.path = "/api/jam";
    req.body = Json::parse(body);
    req.client_id = cid;
    req.loopback = loopback;
    req.peer.address = loopback ? "127.0.0.1" : address;
    req.peer.loopback = loopback;
    if (!secret.empty()) req.headers["x-corvalink-secret"] = secret;
    return post_jam(env_.services.jam_family(), req);
  }

  std::set<std::string> member_ids() {
    std::set<std::string> ids;
    const Json jam = snapshot();
    for (const auto& [id, rec] : jam.at("assignments").get_object()) ids.insert(id.str());
    return ids;
  }

  std::set<std::string> ids_with_secrets() {
    return env_.jam.read([](const JamTable& t) {
      std::set<std::string> ids;
      for (const auto& [id, secret] : t.jam_secrets) ids.insert(id);
      return ids;
    });
  }

  void give_secrets(std::initializer_list<std::pair<const char*, std::string>> secrets) {
    env_.jam.edit([&](JamTable& t) {
      for (const auto& [id, secret] : secrets) t.jam_secrets[id] = secret;
    });
  }

  Json snapshot() { return get_jam(env_.services.jam_family(), Request{}).body.at("jam"); }

  Json journal_entries() { return get_journal(env_.journal, Request{}).body.at("entries"); }

  // Sets the jam globals from {"enabled","frozen","admin_id","ssid","password","assignments"}.
  void load_state(const std::string& text) {
    const Json s = Json::parse(text);
    env_.jam.edit([&](JamTable& jam) {
      jam = JamTable{};
      jam.jam_enabled = s.at("enabled").as_bool(false);
      jam.jam_frozen = s.at("frozen").as_bool(false);
      jam.jam_admin_id = s.at("admin_id").as_string_or("");
      jam.jam_wifi_ssid = s.at("ssid").as_string_or(kJamDefaultWifiSsid);
      jam.jam_wifi_pass = s.at("password").as_string_or("");
      if (s.at("assignments").is_object()) {
        for (const auto& [id, rec] : s.at("assignments").get_object()) jam.jam_assignments[id.str()] = rec;
      }
    });
  }

  testsupport::TestServices env_;
};

TEST_F(JamRoute, FreshSnapshot) {
  Reply r = get_jam(env_.services.jam_family(), Request{});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body.at("jam").dump(),
            R"({"admin_id":"","assignments":{},"enabled":false,"frozen":false,)"
            R"("wifi":{"password":"","ssid":"Corvalink-Jam"},"ws_clients":0})");
  EXPECT_EQ(r.body.at("you").at("unrestricted"), Json(true)) << "jam mode is off";
}

TEST_F(JamRoute, SnapshotCountsWebSocketClients) {
  WsPeer a{env_}, b{env_};
  EXPECT_EQ(snapshot().at("ws_clients"), Json(2));
}

// Admin-only actions from a registered non-admin: 403, nothing changes, nothing is journaled.
TEST_F(JamRoute, AdminOnlyRefusalsTable) {
  constexpr const char* kState =
      R"({"enabled":true,"frozen":false,"admin_id":"chef","assignments":{"p":{"role":"public","muted":false},"q":{"role":"drums"}}})";
  struct Case {
    const char* body;
    const char* cid;
    bool loopback;
    const char* why;
  };
  const Case cases[] = {
      {R"({"action":"toggle"})", "p", false, "toggle while on"},
      {R"({"action":"toggle","enabled":true})", "p", false, "toggle with an explicit value"},
      {R"({"action":"toggle"})", "", false, "LAN without id while on"},
      {R"({"action":"toggle"})", "p", true, "loopback with a non-admin record"},
      {R"({"action":"freeze"})", "p", false, "freeze"},
      {R"({"action":"set_member","client_id":"p","role":"admin"})", "p", false, "self-promotion"},
      {R"({"action":"set_member","client_id":""})", "p", false, "even a no-op set_member"},
      {R"({"action":"mute_member","client_id":"q"})", "p", false, "mute"},
      {R"({"action":"kick","client_id":"q"})", "p", false, "kick"},
      {R"({"action":"release","client_id":"q"})", "p", false, "releasing a bandmate is a kick"},
      {R"({"action":"join","client_id":"q","role":"frozen"})", "p", false, "rewriting a bandmate's record"},
      {R"({"action":"claim","client_id":"chef"})", "", false, "an id-less client writing a named record"},
      {R"({"action":"rotate"})", "p", false, "rotate"},
      {R"({"action":"set_wifi","ssid":"x"})", "p", false, "set_wifi"},
      {R"({"action":"clear"})", "p", false, "clear"},
      {R"({"enabled":false,"assignments":{}})", "p", false, "bulk import without action"},
      {R"({"action":"restore","assignments":{}})", "p", false, "bulk import under another name"},
      {R"({"action":"Join"})", "stranger", false, "actions compare case-sensitively"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.body) + ": " + c.why);
    load_state(kState);
    const std::string before = snapshot().dump();
    const std::size_t journal_before = journal_entries().size();
    Reply r = post(c.body, c.cid, c.loopback);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body.dump(), Json::parse(std::string(R"({"ok":false,"error":")") + kAdminOnly + "\"}").dump());
    EXPECT_EQ(snapshot().dump(), before);
    if (journal_before < kJournalCapacity) {
      EXPECT_EQ(journal_entries().size(), journal_before);
    }
  }
}

TEST_F(JamRoute, ActionsTable) {
  constexpr const char* kOff = R"({"admin_id":"old"})";
  constexpr const char* kOn =
      R"({"enabled":true,"admin_id":"chef","assignments":{"p":{"role":"public","name":"P","muted":false,"track_index":0,"tracks":[0]}}})";
  const std::string id40(40, 'i');
  const std::string name30 = std::string(24, 'n') + "TAIL!!";
  struct Case {
    const char* why;
    const char* state;
    std::string body;
    const char* cid;
    bool loopback;
    const char* label;  // the journal label; the detail is the action
    std::vector<Expect> expect;
  };
  const std::vector<Case> cases = {
      // toggle
      {"LAN client turns jam on and leads it", kOff, R"({"action":"toggle"})", "A", false, "Mode Jam ON",
       {{"enabled", "true"}, {"admin_id", R"("A")"}}},
      {"explicit enabled false while off", kOff, R"({"action":"toggle","enabled":false})", "A", false, "Mode Jam OFF",
       {{"enabled", "false"}, {"admin_id", R"("old")"}}},
      {"enabled as a non-zero integer", kOff, R"({"action":"toggle","enabled":2})", "A", false, "Mode Jam ON",
       {{"enabled", "true"}}},
      {"enabled as a string is false", kOff, R"({"action":"toggle","enabled":"yes"})", "A", false, "Mode Jam OFF",
       {{"enabled", "false"}}},
      {"no id: on, admin id kept", kOff, R"({"action":"toggle"})", "", false, "Mode Jam ON",
       {{"enabled", "true"}, {"admin_id", R"("old")"}}},
      {"the Mac turns it off; table, admin and pause handled",
       R"({"enabled":true,"frozen":true,"admin_id":"chef","assignments":{"p":{}}})", R"({"action":"toggle"})", "", true,
       "Mode Jam OFF", {{"enabled", "false"}, {"frozen", "false"}, {"admin_id", R"("chef")"}, {"assignments/p", "{}"}}},
      {"the admin may switch on again with enabled true", kOn, R"({"action":"toggle","enabled":true})", "chef", false,
       "Mode Jam ON", {{"enabled", "true"}, {"admin_id", R"("chef")"}}},
      // freeze
      {"freeze inverts", kOn, R"({"action":"freeze"})", "chef", false, "Jam EN PAUSE (Gel)", {{"frozen", "true"}}},
      {"freeze with false", R"({"enabled":true,"frozen":true,"admin_id":"chef"})", R"({"action":"freeze","frozen":false})",
       "chef", false, "Mode Jam ON", {{"frozen", "false"}}},
      {"freeze works while off", kOff, R"({"action":"freeze","frozen":1})", "", true, "Mode Jam OFF", {{"frozen", "true"}}},
      // claim / join
      {"join with defaults", kOn, R"({"action":"join"})", "p2", false, "Mode Jam ON",
       {{"assignments/p2/role", R"("public")"}, {"assignments/p2/name", R"("Musicien")"},
        {"assignments/p2/track_index", "-1"}, {"assignments/p2/tracks", "[]"}, {"assignments/p2/views", R"(["clips"])"},
        {"assignments/p2/last_act", "0.0"}}},
      {"claim is a synonym", kOn, R"({"action":"claim","role":"drums","track_index":2,"name":"Léa"})", "p2", false,
       "Mode Jam ON",
       {{"assignments/p2/role", R"("drums")"}, {"assignments/p2/name", R"("Léa")"}, {"assignments/p2/tracks", "[2]"},
        {"assignments/p2/allow_keys", "true"}}},
      {"admin role from a non-admin becomes public", kOn, R"({"action":"join","role":"admin"})", "p2", false,
       "Mode Jam ON", {{"assignments/p2/role", R"("public")"}, {"assignments/p2/allow_transport", "false"}}},
      {"admin role from the admin stays", kOn, R"({"action":"join","role":"admin","client_id":"co"})", "chef", false,
       "Mode Jam ON", {{"assignments/co/role", R"("admin")"}, {"assignments/chef", kAbsent}}},
      {"no id anywhere registers guest", kOn, R"({"action":"join"})", "", false, "Mode Jam ON",
       {{"assignments/guest/role", R"("public")"}}},
      {"a non-string client_id takes the requester's", kOn, R"({"action":"join","client_id":5})", "me", false,
       "Mode Jam ON", {{"assignments/me/role", R"("public")"}}},
      {"a 40-byte id keeps 32 bytes", kOn, R"({"action":"join","client_id":")" + id40 + "\"}", id40.c_str(), false,
       "Mode Jam ON", {{"assignments/" + std::string(32, 'i') + "/role", R"("public")"}, {"assignments/" + id40, kAbsent}}},
      {"a 30-byte name keeps 24 bytes", kOn, R"({"action":"join","name":")" + name30 + "\"}", "p2", false,
       "Mode Jam ON", {{"assignments/p2/name", "\"" + std::string(24, 'n') + "\""}}},
      {"a double track index truncates", kOn, R"({"action":"join","track_index":2.7})", "p2", false, "Mode Jam ON",
       {{"assignments/p2/track_index", "2"}, {"assignments/p2/tracks", "[2]"}}},
      {"tracks replace the default list", kOn, R"({"action":"join","track_index":1,"tracks":[4,5]})", "p2", false,
       "Mode Jam ON", {{"assignments/p2/track_index", "1"}, {"assignments/p2/tracks", "[4,5]"}}},
      {"tracks are stored as the track test reads them", kOn, R"({"action":"join","tracks":["big text",2.5,true,{}]})",
       "p2", false, "Mode Jam ON", {{"assignments/p2/tracks", "[-1,2,1,-1]"}}},
      {"tracks that are not an array are ignored", kOn, R"({"action":"join","track_index":3,"tracks":"4"})", "p2", false,
       "Mode Jam ON", {{"assignments/p2/tracks", "[3]"}}},
      {"a rejoin replaces the whole record",
       R"({"enabled":true,"admin_id":"chef","assignments":{"p":{"role":"drums","muted":true,"extra":1}}})",
       R"({"action":"join"})", "p", false, "Mode Jam ON",
       {{"assignments/p/role", R"("public")"}, {"assignments/p/muted", "false"}, {"assignments/p/extra", kAbsent}}},
      {"join works while off", kOff, R"({"action":"join"})", "p2", false, "Mode Jam OFF",
       {{"assignments/p2/role", R"("public")"}}},
      // set_member
      {"bass with effects", kOn, R"({"action":"set_member","client_id":"p","role":"bass","allow_fx":true})", "chef",
       false, "Mode Jam ON",
       {{"assignments/p/role", R"("bass")"}, {"assignments/p/allow_fx", "true"}, {"assignments/p/name", R"("P")"},
        {"assignments/p/track_index", "0"}, {"assignments/p/tracks", "[0]"}, {"assignments/p/views", R"(["clips","keys"])"}}},
      {"only track_index 3", kOn, R"({"action":"set_member","client_id":"p","track_index":3})", "chef", false,
       "Mode Jam ON",
       {{"assignments/p/track_index", "3"}, {"assignments/p/tracks", "[3]"}, {"assignments/p/role", R"("public")"}}},
      {"track_index -1 empties tracks", kOn, R"({"action":"set_member","client_id":"p","track_index":-1})", "chef",
       false, "Mode Jam ON", {{"assignments/p/track_index", "-1"}, {"assignments/p/tracks", "[]"}}},
      {"track_index of another type reads -1", kOn, R"({"action":"set_member","client_id":"p","track_index":"2"})",
       "chef", false, "Mode Jam ON", {{"assignments/p/track_index", "-1"}, {"assignments/p/tracks", "[]"}}},
      {"explicit tracks win over track_index", kOn,
       R"({"action":"set_member","client_id":"p","track_index":1,"tracks":[7,-1]})", "chef", false, "Mode Jam ON",
       {{"assignments/p/track_index", "1"}, {"assignments/p/tracks", "[7,-1]"}}},
      {"empty client_id changes nothing", kOn, R"({"action":"set_member","client_id":"","role":"fx"})", "chef", false,
       "Mode Jam ON", {{"assignments/p/role", R"("public")"}, {"assignments/", kAbsent}}},
      {"missing client_id changes nothing", kOn, R"({"action":"set_member","role":"fx"})", "chef", false, "Mode Jam ON",
       {{"assignments/p/role", R"("public")"}}},
      {"an unknown id is created", kOn, R"({"action":"set_member","client_id":"new","name":"Nina"})", "chef", false,
       "Mode Jam ON",
       {{"assignments/new/role", R"("public")"}, {"assignments/new/name", R"("Nina")"}, {"assignments/new/tracks", "[]"}}},
      {"the admin may give the admin role", kOn, R"({"action":"set_member","client_id":"p","role":"admin"})", "chef",
       false, "Mode Jam ON", {{"assignments/p/role", R"("admin")"}, {"assignments/p/views", R"(["all"])"}}},
      {"a role rebuild resets the pause", R"({"enabled":true,"admin_id":"chef","assignments":{"p":{"role":"bass","name":"P","muted":true,"track_index":2}}})",
       R"({"action":"set_member","client_id":"p","role":"drums"})", "chef", false, "Mode Jam ON",
       {{"assignments/p/muted", "false"}, {"assignments/p/tracks", "[2]"}, {"assignments/p/name", R"("P")"}}},
      {"a non-string role rebuilds as public, a non-string name as Musicien", kOn,
       R"({"action":"set_member","client_id":"p","role":1,"name":false})", "chef", false, "Mode Jam ON",
       {{"assignments/p/role", R"("public")"}, {"assignments/p/name", R"("Musicien")"}}},
      {"a non-string stored name falls back on rebuild", R"({"enabled":true,"admin_id":"chef","assignments":{"p":{"name":3}}})",
       R"({"action":"set_member","client_id":"p","role":"fx"})", "chef", false, "Mode Jam ON",
       {{"assignments/p/name", R"("Musicien")"}, {"assignments/p/track_index", "-1"}}},
      {"a long name is cut", kOn, R"({"action":"set_member","client_id":"p","name":")" + name30 + "\"}", "chef", false,
       "Mode Jam ON", {{"assignments/p/name", "\"" + std::string(24, 'n') + "\""}}},
      {"flags: true, integer, string, null", kOn,
       R"({"action":"set_member","client_id":"p","allow_transport":true,"allow_mixer":3,"allow_clips":"yes","muted":null})",
       "chef", false, "Mode Jam ON",
       {{"assignments/p/allow_transport", "true"}, {"assignments/p/allow_mixer", "true"},
        {"assignments/p/allow_clips", "false"}, {"assignments/p/muted", "false"}}},
      {"a 40-byte id is cut", kOn, R"({"action":"set_member","client_id":")" + id40 + "\"}", "chef", false,
       "Mode Jam ON", {{"assignments/" + std::string(32, 'i') + "/role", R"("public")"}}},
      // mute_member
      {"mute inverts", kOn, R"({"action":"mute_member","client_id":"p"})", "chef", false, "Mode Jam ON",
       {{"assignments/p/muted", "true"}}},
      {"mute inverts an integer flag", R"({"enabled":true,"admin_id":"chef","assignments":{"p":{"muted":1}}})",
       R"({"action":"mute_member","client_id":"p"})", "chef", false, "Mode Jam ON", {{"assignments/p/muted", "false"}}},
      {"explicit muted", kOn, R"({"action":"mute_member","client_id":"p","muted":true})", "chef", false, "Mode Jam ON",
       {{"assignments/p/muted", "true"}}},
      {"mute of an unknown id", kOn, R"({"action":"mute_member","client_id":"zz"})", "chef", false, "Mode Jam ON",
       {{"assignments/zz", kAbsent}, {"assignments/p/muted", "false"}}},
      // release / kick
      {"a member releases their own record", kOn, R"({"action":"release","client_id":"p"})", "p", false, "Mode Jam ON",
       {{"assignments/p", kAbsent}}},
      {"release of an unknown own id", kOn, R"({"action":"release","client_id":"zz"})", "zz", false, "Mode Jam ON",
       {{"assignments/p/role", R"("public")"}}},
      {"the admin releases anyone", kOn, R"({"action":"release","client_id":"p"})", "chef", false, "Mode Jam ON",
       {{"assignments/p", kAbsent}}},
      {"an id-less client releases guest", R"({"enabled":true,"assignments":{"guest":{}}})",
       R"({"action":"release","client_id":"guest"})", "", false, "Mode Jam ON", {{"assignments/guest", kAbsent}}},
      {"the admin kicks", kOn, R"({"action":"kick","client_id":"p"})", "chef", false, "Mode Jam ON",
       {{"assignments/p", kAbsent}}},
      // set_wifi
      {"ssid and password", kOn, R"({"action":"set_wifi","ssid":"Studio","password":"secret"})", "chef", false,
       "Mode Jam ON", {{"wifi/ssid", R"("Studio")"}, {"wifi/password", R"("secret")"}}},
      {"a number ssid is the default name", R"({"enabled":true,"admin_id":"chef","ssid":"Studio","password":"pw"})",
       R"({"action":"set_wifi","ssid":7})", "chef", false, "Mode Jam ON",
       {{"wifi/ssid", R"("Corvalink-Jam")"}, {"wifi/password", R"("pw")"}}},
      {"a non-string password is empty", R"({"enabled":true,"admin_id":"chef","ssid":"Studio","password":"pw"})",
       R"({"action":"set_wifi","password":null})", "chef", false, "Mode Jam ON",
       {{"wifi/ssid", R"("Studio")"}, {"wifi/password", R"("")"}}},
      {"64-byte cut", kOn, R"({"action":"set_wifi","ssid":")" + std::string(70, 's') + R"(","password":")" + std::string(65, 'p') + "\"}",
       "chef", false, "Mode Jam ON",
       {{"wifi/ssid", "\"" + std::string(64, 's') + "\""}, {"wifi/password", "\"" + std::string(64, 'p') + "\""}}},
      // clear
      {"clear keeps everything but the table",
       R"({"enabled":true,"frozen":true,"admin_id":"chef","ssid":"S","password":"pw","assignments":{"p":{}}})",
       R"({"action":"clear"})", "chef", false, "Jam EN PAUSE (Gel)",
       {{"assignments", "{}"}, {"enabled", "true"}, {"frozen", "true"}, {"admin_id", R"("chef")"}, {"wifi/ssid", R"("S")"}}},
      // bulk import
      {"assignments {} empties the table", kOn, R"({"assignments":{}})", "chef", false, "Mode Jam ON",
       {{"assignments", "{}"}}},
      {"assignments as an array keeps the table", kOn, R"({"action":"import","assignments":[]})", "chef", false,
       "Mode Jam ON", {{"assignments/p/role", R"("public")"}}},
      {"records are stored as given", kOn, R"({"action":"import","enabled":0,"assignments":{"a":5,"b":{"role":"x"}}})",
       "chef", false, "Mode Jam OFF", {{"enabled", "false"}, {"assignments", R"({"a":5,"b":{"role":"x"}})"}}},
      {"an unknown action alone answers the state", kOn, R"({"action":"status"})", "chef", false, "Mode Jam ON",
       {{"enabled", "true"}, {"assignments/p/role", R"("public")"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why + std::string(": ") + c.body);
    load_state(c.state);
    Reply r = post(c.body, c.cid, c.loopback);
    ASSERT_EQ(r.status, 200) << r.body.dump();
    EXPECT_EQ(r.body.at("ok"), Json(true));
    const std::size_t handed = (r.body.at("secret").is_string() ? 1u : 0u) + (r.body.at("seats").is_object() ? 1u : 0u);
    EXPECT_EQ(r.body.size(), 3u + handed) << "ok, jam, the requester's rights, and the secrets of ids taken";
    const Json& jam = r.body.at("jam");
    EXPECT_EQ(jam.dump(), snapshot().dump()) << "the answer is the state right after the action";
    check_expectations(jam, c.expect);

    const Json entries = journal_entries();
    ASSERT_GT(entries.size(), 0u);
    const Json& last = entries.get_array().back();
    EXPECT_EQ(last.at("kind"), Json("jam"));
    EXPECT_EQ(last.at("label"), Json(c.label));
    EXPECT_EQ(last.at("detail"), Json(Json::parse(c.body).at("action").as_string_or("")));
  }
}

TEST_F(JamRoute, MuteTwiceRestores) {
  load_state(R"({"enabled":true,"admin_id":"chef","assignments":{"p":{"muted":false}}})");
  post(R"({"action":"mute_member","client_id":"p"})", "chef");
  Reply r = post(R"({"action":"mute_member","client_id":"p"})", "chef");
  EXPECT_EQ(r.body.at("jam").at("assignments").at("p").at("muted"), Json(false));
}

TEST_F(JamRoute, RotatePassesRolesToThePreviousMember) {
  load_state(R"({"enabled":true,"admin_id":"chef","assignments":{)"
             R"("chef":{"role":"public","name":"Chef"},"boss":{"role":"admin","name":"Boss"}}})");
  env_.jam.edit([](JamTable& t) {
    t.jam_assignments["p1"] = jam_role_defaults("drums", "Ana", 0);
    t.jam_assignments["p1"]["allow_transport"] = true;
    t.jam_assignments["p2"] = jam_role_defaults("bass", "Ben", 1);
    t.jam_assignments["p2"]["muted"] = true;
    t.jam_assignments["p3"] = jam_role_defaults("melody", "Cy", 2);
    t.jam_assignments["p3"]["last_act"] = 5.0;
  });
  const Json before = snapshot().at("assignments");
  Reply r = post(R"({"action":"rotate"})", "chef");
  ASSERT_EQ(r.status, 200);
  const Json& after = r.body.at("jam").at("assignments");

  struct Case {
    const char* id;
    const char* from;  // whose rotated members it now holds
  };
  const Case cases[] = {{"p1", "p2"}, {"p2", "p3"}, {"p3", "p1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " takes over from " + c.from);
    for (const char* k : {"role", "track_index", "tracks", "views", "allow_clips", "allow_mixer", "allow_keys", "allow_fx"}) {
      EXPECT_EQ(after.at(c.id).at(k), before.at(c.from).at(k)) << k;
    }
    for (const char* k : {"name", "muted", "allow_transport", "last_seen", "last_act"}) {
      EXPECT_EQ(after.at(c.id).at(k), before.at(c.id).at(k)) << k;
    }
  }
  EXPECT_EQ(after.at("p1").at("role"), Json("bass"));
  EXPECT_EQ(after.at("p1").at("track_index"), Json(1));
  EXPECT_EQ(after.at("p3").at("tracks").dump(), "[0]");
  EXPECT_EQ(after.at("chef"), before.at("chef")) << "the admin id is left out, whatever its role";
  EXPECT_EQ(after.at("boss"), before.at("boss")) << "admin roles are left out";
}

TEST_F(JamRoute, RotateEdgeCasesTable) {
  struct Case {
    const char* why;
    const char* assignments;
    const char* expect;
  };
  const Case cases[] = {
      {"one non-admin member: nothing changes", R"({"a":{"role":"drums","track_index":0},"boss":{"role":"admin"}})",
       R"({"a":{"role":"drums","track_index":0},"boss":{"role":"admin"}})"},
      {"no member at all", R"({})", R"({})"},
      {"missing members arrive as null; the rest stays",
       R"({"a":{"role":"drums","name":"A","views":["keys"]},"b":{"name":"B"}})",
       R"({"a":{"allow_clips":null,"allow_fx":null,"allow_keys":null,"allow_mixer":null,"name":"A","role":null,"track_index":null,"tracks":null,"views":null},)"
       R"("b":{"allow_clips":null,"allow_fx":null,"allow_keys":null,"allow_mixer":null,"name":"B","role":"drums","track_index":null,"tracks":null,"views":["keys"]}})"},
      {"ascending id order: b, c, d rotate; a holds the admin role",
       R"({"d":{"role":"r4"},"a":{"role":"admin"},"c":{"role":"r3"},"b":{"role":"r2"}})",
       R"({"a":{"role":"admin"},"b":{"allow_clips":null,"allow_fx":null,"allow_keys":null,"allow_mixer":null,"role":"r3","track_index":null,"tracks":null,"views":null},)"
       R"("c":{"allow_clips":null,"allow_fx":null,"allow_keys":null,"allow_mixer":null,"role":"r4","track_index":null,"tracks":null,"views":null},)"
       R"("d":{"allow_clips":null,"allow_fx":null,"allow_keys":null,"allow_mixer":null,"role":"r2","track_index":null,"tracks":null,"views":null}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    load_state(std::string(R"({"enabled":true,"admin_id":"chef","assignments":)") + c.assignments + "}");
    Reply r = post(R"({"action":"rotate"})", "", true);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body.at("jam").at("assignments").dump(), Json::parse(c.expect).dump());
  }
}

// A phone's address, one per member of a full table.
std::string phone_address(std::size_t i) { return "198.18." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1); }

// The member table is bounded: a phone's own join beyond it is refused, replacing an existing id
// is not, and an import of more records than it holds is refused whole.
TEST_F(JamRoute, MemberTableBound) {
  load_state(R"({"enabled":true,"admin_id":"chef"})");
  std::map<std::string, std::string> secrets;  // what each join handed out
  std::map<std::string, std::string> address;  // where each member's phone is
  for (std::size_t i = 0; i < kJamMaxMembers; ++i) {
    const std::string id = "m" + std::to_string(i);
    address[id] = phone_address(i);
    const Reply r = post(R"({"action":"join"})", id, false, "", address[id]);
    ASSERT_EQ(r.status, 200) << i;
    secrets[id] = r.body.at("secret").as_string_or("");
  }
  address["one-more"] = phone_address(kJamMaxMembers);
  const std::string full = snapshot().dump();
  struct Case {
    const char* body;
    const char* cid;
    int status;
    const char* why;
  };
  const Case cases[] = {
      {R"({"action":"join"})", "one-more", 403, "a new id from a phone not in the table"},
      {R"({"action":"join","role":"drums"})", "m3", 200, "an existing id rejoins"},
      {R"({"action":"set_member","client_id":"m4","role":"bass"})", "chef", 200, "the admin edits one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Reply r = post(c.body, c.cid, false, secrets[c.cid], address[c.cid]);
    EXPECT_EQ(r.status, c.status);
    if (c.status == 403) {
      EXPECT_EQ(r.body.at("error"), Json(kTableFull));
      EXPECT_EQ(snapshot().dump(), full);
    }
    EXPECT_EQ(snapshot().at("assignments").size(), kJamMaxMembers);
  }

  std::string too_many = R"({"action":"import","enabled":false,"assignments":{)";
  for (std::size_t i = 0; i <= kJamMaxMembers; ++i) too_many += (i ? ",\"x" : "\"x") + std::to_string(i) + "\":{}";
  too_many += "}}";
  const std::string before = snapshot().dump();
  Reply r = post(too_many, "chef");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body.at("error"), Json(kTableFull));
  EXPECT_EQ(snapshot().dump(), before) << "a refused import changes nothing, \"enabled\" included";
}

// One step of a jam: who posts what, from where. The Mac posts from loopback without an id.
struct JamStep {
  std::string body;
  std::string cid;
  std::string address;
  bool loopback = false;
};
constexpr const char* kJoin = R"({"action":"join"})";
JamStep phone(const char* address, const char* cid, const char* body = kJoin) { return {body, cid, address, false}; }
JamStep mac(const char* body) { return {body, "", "", true}; }

// A phone's own joins keep one record per address: a phone that makes up ids replaces its record
// instead of adding one. What the admin or the Mac seats or edits is not the phone's own record.
TEST_F(JamRoute, OwnJoinsKeepOneRecordPerAddress) {
  struct Case {
    const char* why;
    std::vector<JamStep> steps;
    std::set<std::string> members;
  };
  const std::vector<Case> cases = {
      {"a phone that makes up ids keeps its last one only",
       {phone("198.18.0.1", "a1"), phone("198.18.0.1", "a2"), phone("198.18.0.1", "a3")}, {"a3"}},
      {"a phone rejoining its id", {phone("198.18.0.1", "a1"), phone("198.18.0.1", "a1")}, {"a1"}},
      {"two phones, two records", {phone("198.18.0.1", "a1"), phone("198.19.0.1", "b1")}, {"a1", "b1"}},
      {"a phone that moved takes its record along; its old address may join anew",
       {phone("198.18.0.1", "p"), phone("198.18.0.2", "p"), phone("198.18.0.1", "q")}, {"p", "q"}},
      {"a connection whose address could not be read gets no more than one",
       {phone("", "a1"), phone("", "a2")}, {"a2"}},
      {"the Mac's joins are its own to make",
       {mac(R"({"action":"join","client_id":"m1"})"), mac(R"({"action":"join","client_id":"m2"})")}, {"m1", "m2"}},
      {"a record the admin edited is no longer the phone's own",
       {phone("198.18.0.1", "p"), mac(R"({"action":"set_member","client_id":"p","role":"drums"})"),
        phone("198.18.0.1", "q")},
       {"p", "q"}},
      {"a seat's musician joining in it keeps the seat beside the phone's own record",
       {mac(R"({"action":"set_member","client_id":"nina","role":"bass"})"), phone("198.18.0.1", "own"),
        phone("198.18.0.1", "nina", R"({"action":"join","role":"drums"})"), phone("198.18.0.1", "other")},
       {"nina", "other"}},
      {"the admin's own record stays when its address joins under another id",
       {phone("198.18.0.1", "lead"), mac(R"({"action":"toggle","enabled":false})"),
        phone("198.18.0.1", "lead", R"({"action":"toggle","enabled":true})"), phone("198.18.0.1", "x")},
       {"lead", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    load_state(R"({"enabled":true,"admin_id":"chef"})");
    std::map<std::string, std::string> secrets;  // each id's, as handed out
    for (const JamStep& step : c.steps) {
      const Reply r = post(step.body, step.cid, step.loopback, secrets[step.cid], step.address);
      ASSERT_EQ(r.status, 200) << step.body << " from " << step.address << ": " << r.body.dump();
      if (r.body.at("secret").is_string()) secrets[step.cid] = r.body.at("secret").as_string();
      if (r.body.at("seats").is_object()) {
        for (const auto& [id, seat] : r.body.at("seats").get_object()) secrets[id.str()] = seat.as_string_or("");
      }
    }
    EXPECT_EQ(member_ids(), c.members);
    const std::string admin = snapshot().at("admin_id").as_string_or("");
    for (const std::string& id : ids_with_secrets()) {
      EXPECT_TRUE(c.members.count(id) || id == admin) << id << ": a replaced record's secret goes with it";
    }
  }
}

// With the table full, each seat the admin makes takes the place of the phone's own record seen
// least recently; a record the admin holds (a seat, its musician's, a phone's own the admin edited,
// the Mac's, the admin's own) never gives way, and once every record is held the seat is refused.
TEST_F(JamRoute, SeatsTakeThePlaceOfOwnRecordsOnly) {
  load_state(R"({"enabled":false})");
  std::map<std::string, std::string> secrets;
  auto run = [&](const JamStep& step) {
    Reply r = post(step.body, step.cid, step.loopback, secrets[step.cid], step.address);
    if (r.body.at("secret").is_string()) secrets[step.cid] = r.body.at("secret").as_string();
    if (r.body.at("seats").is_object()) {
      for (const auto& [id, seat] : r.body.at("seats").get_object()) secrets[id.str()] = seat.as_string_or("");
    }
    return r;
  };
  const std::vector<JamStep> held_steps = {
      phone("198.18.9.1", "lead"),  // joins for itself, then leads the jam
      phone("198.18.9.1", "lead", R"({"action":"toggle","enabled":true})"),
      mac(R"({"action":"set_member","client_id":"nina","role":"drums"})"),
      phone("198.18.9.2", "nina", R"({"action":"join","role":"bass"})"),
      phone("198.18.9.3", "pia"),
      phone("198.18.9.1", "lead", R"({"action":"set_member","client_id":"pia","allow_transport":true})"),
      {R"({"action":"join","role":"fx"})", "mac-tab", "", true},
      mac(R"({"action":"set_member","client_id":"omar"})"),  // seated, its musician not arrived yet
  };
  for (const JamStep& step : held_steps) ASSERT_EQ(run(step).status, 200) << step.body;
  const std::set<std::string> held = {"lead", "nina", "pia", "mac-tab", "omar"};
  ASSERT_EQ(member_ids(), held);

  // Phones' own records fill the rest, one per address, in ascending id order.
  std::vector<std::string> own;
  for (std::size_t i = 0; held.size() + own.size() < kJamMaxMembers; ++i) {
    own.push_back((i < 10 ? "s0" : "s") + std::to_string(i));
    ASSERT_EQ(run(phone(phone_address(i).c_str(), own.back().c_str())).status, 200) << own.back();
  }
  const std::string full = snapshot().dump();
  const Reply late = run(phone("198.19.9.9", "late"));
  EXPECT_EQ(late.status, 403);
  EXPECT_EQ(late.body.at("error"), Json(kTableFull)) << "a phone's own join still finds the table full";
  EXPECT_EQ(snapshot().dump(), full);

  // The first one plays: a checked request stamps it, so it is no longer the one seen least recently.
  auto seen = [&](const std::string& id) { return snapshot().at("assignments").at(id).at("last_seen").as_number(); };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool admin = false;
  do {
    env_.jam.check_action(own.front(), false, "transport", -1, false, &admin);
  } while (seen(own.front()) <= seen(own.back()) && std::chrono::steady_clock::now() < deadline);
  ASSERT_GT(seen(own.front()), seen(own.back()));
  std::vector<std::string> gives_way(own.begin() + 1, own.end());
  gives_way.push_back(own.front());

  for (std::size_t k = 0; k < gives_way.size(); ++k) {
    SCOPED_TRACE("seat " + std::to_string(k));
    const std::set<std::string> before = member_ids();
    const std::string id = "seat" + std::to_string(k);
    const Reply r = run(mac((R"({"action":"set_member","role":"drums","client_id":")" + id + "\"}").c_str()));
    ASSERT_EQ(r.status, 200) << r.body.dump();
    std::set<std::string> expected = before;
    expected.erase(gives_way[k]);
    expected.insert(id);
    ASSERT_EQ(member_ids(), expected) << "the seat takes the place of " << gives_way[k];
    EXPECT_EQ(ids_with_secrets().count(gives_way[k]), 0u) << "its secret leaves with it";
  }

  const std::string all_held = snapshot().dump();
  for (const JamStep& step : {mac(R"({"action":"set_member","client_id":"one-more"})"),
                              mac(R"({"action":"join","client_id":"one-more"})"), phone("198.19.9.9", "late")}) {
    SCOPED_TRACE(step.body);
    const Reply r = run(step);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body.at("error"), Json(kTableFull));
    EXPECT_EQ(snapshot().dump(), all_held);
  }
  for (const std::string& id : held) EXPECT_EQ(member_ids().count(id), 1u) << id;
}

TEST_F(JamRoute, LongTrackListIsBounded) {
  std::string tracks = "[";
  for (int i = 0; i < 300; ++i) tracks += (i ? "," : "") + std::to_string(i);
  tracks += "]";
  Reply r = post(R"({"action":"join","tracks":)" + tracks + "}", "p");
  ASSERT_EQ(r.status, 200);
  const Json& stored = r.body.at("jam").at("assignments").at("p").at("tracks");
  ASSERT_EQ(stored.size(), kJamMaxTracks);
  EXPECT_EQ(stored.get_array().back(), Json(static_cast<int>(kJamMaxTracks) - 1)) << "the first ones are kept";
}

TEST_F(JamRoute, LongActionIsCutInTheJournal) {
  const std::string action(200, 'a');
  ASSERT_EQ(post(R"({"action":")" + action + "\"}", "", true).status, 200);
  EXPECT_EQ(journal_entries().get_array().back().at("detail"), Json(action.substr(0, kJamJournalDetailMaxBytes)));
}

// Each successful action pushes {"t":"jam","cid":...,"jam":...,"you":...}, "you" being the
// reader's own rights; a refusal pushes nothing (the frame after a refusal is the next success's).
TEST_F(JamRoute, BroadcastsTheNewState) {
  WsPeer peer{env_};
  WsPeer mac{env_, {.claimed_id = "", .secret = "", .loopback = true}};
  Reply on = post(R"({"action":"toggle"})", "A");
  ASSERT_EQ(on.status, 200);
  EXPECT_EQ(on.body.at("you").at("admin"), Json(true)) << "A switched jam mode on";
  std::optional<Json> m = peer.next();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->size(), 4u) << m->dump();
  EXPECT_EQ(m->at("you").at("unrestricted"), Json(false)) << "a phone without an id, jam mode on";
  EXPECT_EQ(m->at("you").at("may").at("/api/transport"), Json(false));
  std::optional<Json> at_mac = mac.next();
  ASSERT_TRUE(at_mac.has_value());
  EXPECT_EQ(at_mac->at("jam"), m->at("jam")) << "one state for every reader";
  EXPECT_EQ(at_mac->at("you").at("admin"), Json(true)) << "the Mac is admin while it is no member";
  EXPECT_EQ(m->at("t"), Json("jam"));
  EXPECT_EQ(m->at("cid"), Json("A"));
  EXPECT_EQ(m->at("jam"), on.body.at("jam"));
  EXPECT_EQ(m->at("jam").at("enabled"), Json(true));
  EXPECT_EQ(m->at("jam").at("admin_id"), Json("A"));
  EXPECT_EQ(m->at("jam").at("ws_clients"), Json(2));

  EXPECT_EQ(post(R"({"action":"toggle"})", "B").status, 403);
  EXPECT_EQ(post(R"({"action":"join"})", "B").status, 200);
  ASSERT_TRUE(mac.next().has_value());
  m = peer.next();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->at("cid"), Json("B"));
  EXPECT_EQ(m->at("jam").at("enabled"), Json(true)) << "the refused toggle did not switch it off";
  EXPECT_EQ(m->at("jam").at("assignments").at("B").at("role"), Json("public"));

  // A snapshot large enough for the 16-bit length form still arrives whole.
  EXPECT_EQ(post(R"({"action":"set_wifi","ssid":")" + std::string(64, 'w') + "\"}", "A").status, 200);
  ASSERT_TRUE(mac.next().has_value());
  m = peer.next();
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->at("jam").at("wifi").at("ssid"), Json(std::string(64, 'w')));
}

// Jam edits (each broadcasting), permission checks and snapshots from several threads: the jam lock
// and the hub's mutex are never nested, so this finishes and loses no edit.
TEST_F(JamRoute, ConcurrentUseFinishes) {
  load_state(R"({"enabled":true,"admin_id":"chef"})");
  constexpr int kThreads = 4;
  constexpr int kRounds = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      const std::string id = "t" + std::to_string(t);
      const std::string address = phone_address(static_cast<std::size_t>(t));  // a phone per thread
      for (int i = 0; i < kRounds; ++i) {
        const std::string secret =
            post(R"({"action":"join","role":"drums"})", id, false, "", address).body.at("secret").as_string_or("");
        bool is_admin = false;
        env_.jam.check_action(id, false, "keys", -1, false, &is_admin);
        snapshot();
        post(R"({"action":"release","client_id":")" + id + "\"}", id, false, secret, address);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(snapshot().at("assignments").size(), 0u);
}

// A secret is handed out for each id taken (the admin seat by "toggle", a record by a join),
// in the 200 answer only; its holder gets the same one back, anyone else a fresh one.
TEST_F(JamRoute, SecretsAreAnsweredToTheirTakerOnly) {
  WsPeer peer{env_};
  auto secret_of = [](const Reply& r) { return r.body.at("secret").as_string_or(""); };
  auto nowhere_but_the_answer = [&](const std::string& secret) {
    std::optional<Json> m = peer.next();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->dump().find(secret), std::string::npos) << "broadcast";
    EXPECT_EQ(snapshot().dump().find(secret), std::string::npos) << "snapshot";
    EXPECT_EQ(journal_entries().dump().find(secret), std::string::npos) << "journal";
  };

  const Reply on = post(R"({"action":"toggle"})", "A");
  ASSERT_EQ(on.status, 200);
  const std::string a = secret_of(on);
  ASSERT_EQ(a.size(), kJamSecretHexChars) << on.body.dump();
  nowhere_but_the_answer(a);
  EXPECT_EQ(secret_of(post(R"({"action":"toggle","enabled":true})", "A", false, a)), a) << "its holder, again";
  nowhere_but_the_answer(a);

  const Reply joined = post(R"({"action":"join","role":"drums"})", "p");
  const std::string p = secret_of(joined);
  ASSERT_EQ(p.size(), kJamSecretHexChars);
  EXPECT_NE(p, a);
  nowhere_but_the_answer(p);
  EXPECT_EQ(secret_of(post(R"({"action":"claim"})", "p", false, p)), p) << "rejoining with it";
  nowhere_but_the_answer(p);

  struct Case {
    const char* body;
    const char* cid;
    bool loopback;
    std::string secret;
    int status;
    const char* why;
  };
  const Case refused_or_handed_over[] = {
      {R"({"action":"join"})", "p", false, "", 403, "its id without the secret (a request racing the policy)"},
      {R"({"action":"join"})", "p", false, a, 403, "its id with another id's secret"},
      {R"({"action":"join","client_id":"p"})", "", false, "", 403, "a demoted request naming it in the body"},
      {R"({"action":"join","client_id":"p"})", "A", false, a, 200, "the admin hands the slot to a new phone"},
  };
  for (const auto& c : refused_or_handed_over) {
    SCOPED_TRACE(c.why);
    const std::string before = snapshot().dump();
    const Reply r = post(c.body, c.cid, c.loopback, c.secret);
    EXPECT_EQ(r.status, c.status) << r.body.dump();
    if (c.status == 403) {
      EXPECT_EQ(r.body.at("error"), Json(kAdminOnly));
      EXPECT_EQ(snapshot().dump(), before);
      continue;
    }
    const std::string handed = r.body.at("seats").at("p").as_string_or("");
    EXPECT_EQ(handed.size(), kJamSecretHexChars) << "a seat for the new phone: " << r.body.dump();
    EXPECT_NE(handed, p) << "a fresh secret: the old phone's no longer fits";
    EXPECT_EQ(secret_of(r), "") << "the admin's own secret is not replaced";
    nowhere_but_the_answer(handed);
  }

  for (const char* body : {R"({"action":"freeze"})", R"({"action":"set_member","client_id":"p","role":"bass"})",
                           R"({"action":"toggle","enabled":false})"}) {
    SCOPED_TRACE(body);
    const Reply r = post(body, "A", false, a);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body.size(), 3u) << "actions that take no id hand out nothing: " << r.body.dump();
  }
}

// Secrets are kept for members and the admin id only: dropped with the id, whatever removes it.
TEST_F(JamRoute, SecretsLeaveWithTheirIds) {
  const std::string s(kJamSecretHexChars, '5');
  struct Case {
    const char* body;
    const char* cid;
    bool loopback;
    std::set<std::string> kept;
  };
  const Case cases[] = {
      {R"({"action":"release","client_id":"p"})", "p", false, {"chef", "q"}},
      {R"({"action":"kick","client_id":"q"})", "chef", false, {"chef", "p"}},
      {R"({"action":"clear"})", "chef", false, {"chef"}},
      {R"({"action":"import","assignments":{"p":{"role":"drums"},"r":{}}})", "chef", false, {"chef", "p", "r"}},
      {R"({"action":"import","assignments":[]})", "chef", false, {"chef", "p", "q"}},
      {R"({"action":"toggle","enabled":false})", "chef", false, {"chef", "p", "q"}},
      {R"({"action":"toggle","enabled":true})", "mac", true, {"mac", "p", "q"}},
      {R"({"action":"set_member","client_id":"r","role":"bass"})", "chef", false, {"chef", "p", "q", "r"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    load_state(R"({"enabled":true,"admin_id":"chef","assignments":{"p":{"role":"public"},"q":{"role":"public"}}})");
    env_.jam.edit([](JamTable& t) { t.jam_secrets.clear(); });
    give_secrets({{"chef", s}, {"p", s}, {"q", s}, {"gone", s}});
    const Reply r = post(c.body, c.cid, c.loopback, s);
    ASSERT_EQ(r.status, 200) << r.body.dump();
    EXPECT_EQ(ids_with_secrets(), c.kept);
  }
}

// An id the admin seats for someone else gets its secret at once, answered to the admin alone to
// pass on; until that phone arrives nobody can use or take the id. Ids a phone already holds keep
// their secret when the admin edits them.
TEST_F(JamRoute, SeatsAreHandedToTheAdmin) {
  WsPeer peer{env_};
  const std::string chef(kJamSecretHexChars, 'c');
  const std::string p(kJamSecretHexChars, 'b');
  load_state(R"({"enabled":true,"admin_id":"chef","assignments":{"p":{"role":"public"}}})");
  give_secrets({{"chef", chef}, {"p", p}});
  auto seats_of = [](const Reply& r) {
    std::map<std::string, std::string> out;
    if (r.body.at("seats").is_object()) {
      for (const auto& [id, s] : r.body.at("seats").get_object()) out[id.str()] = s.as_string_or("");
    }
    return out;
  };
  struct Case {
    const char* body;
    const char* cid;
    bool loopback;
    std::set<std::string> seated;  // ids answered with a fresh seat
    bool own;                      // the admin's own secret answered back
    const char* why;
  };
  const Case cases[] = {
      {R"({"action":"set_member","client_id":"nina","role":"bass"})", "chef", false, {"nina"}, false, "a new id"},
      {R"({"action":"set_member","client_id":"nina","role":"drums"})", "chef", false, {}, false, "seated already"},
      {R"({"action":"set_member","client_id":"p","role":"drums"})", "chef", false, {}, false, "a phone holds it"},
      {R"({"action":"set_member","client_id":"chef","name":"Chef"})", "chef", false, {}, true, "the admin's own id"},
      {R"({"action":"import","assignments":{"p":{},"nina":{},"omar":{}}})", "chef", false, {"omar"}, false, "an import"},
      {R"({"action":"set_member","client_id":"zoe"})", "", true, {"zoe"}, false, "the Mac seats one"},
  };
  std::map<std::string, std::string> handed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Reply r = post(c.body, c.cid, c.loopback, c.loopback ? "" : chef);
    ASSERT_EQ(r.status, 200) << r.body.dump();
    EXPECT_EQ(r.body.at("secret").as_string_or(""), c.own ? chef : "") << "the requester's own secret, for its own id only";
    const std::map<std::string, std::string> seats = seats_of(r);
    std::set<std::string> ids;
    for (const auto& [id, secret] : seats) {
      ids.insert(id);
      EXPECT_EQ(secret.size(), kJamSecretHexChars);
      std::optional<Json> m = peer.next();
      ASSERT_TRUE(m.has_value());
      EXPECT_EQ(m->dump().find(secret), std::string::npos) << "broadcast";
      EXPECT_EQ(snapshot().dump().find(secret), std::string::npos) << "snapshot";
      EXPECT_EQ(journal_entries().dump().find(secret), std::string::npos) << "journal";
      handed[id] = secret;
    }
    EXPECT_EQ(ids, c.seated);
  }

  // The seat is the musician's: a phone naming the id without its secret can neither act as it nor
  // take it; with the secret it is that member, and its own secret is the seat's.
  EXPECT_EQ(post(R"({"action":"join","role":"fx"})", "nina", false, "").status, 403);
  EXPECT_EQ(post(R"({"action":"release","client_id":"nina"})", "nina", false, "").status, 403);
  EXPECT_EQ(env_.jam.verified_id("nina", false, ""), "");
  EXPECT_EQ(env_.jam.verified_id("nina", false, handed["nina"]), "nina");
  const Reply joined = post(R"({"action":"join","role":"drums"})", "nina", false, handed["nina"]);
  ASSERT_EQ(joined.status, 200);
  EXPECT_EQ(joined.body.at("secret"), Json(handed["nina"]));
}

}  // namespace
