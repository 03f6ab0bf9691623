// Jam identities from phones on the LAN (a network namespace of the test's own): the admin's id
// is public, so a second phone that names it without the admin's secret is treated as a phone
// without id, over HTTP and WebSocket alike; with the secret it acts as the admin. The secret
// shows up in the answer that handed it out and nowhere else. Ids the admin seats for others are
// held the same way from the moment they are seated.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "json/json.h"
#include "support/bridge.h"
#include "support/fake_peer.h"
#include "support/lan_namespace.h"
#include "support/ws_client.h"

using namespace corvalink;

namespace {

using namespace testsupport;

constexpr auto kDeadline = std::chrono::seconds(10);
constexpr const char* kAdminId = "chef";
constexpr const char* kAdminOnly = "Action réservée au Chef d'orchestre";

// A WebSocket opened from inside the namespace: just enough of the protocol to send masked text
// frames and read the server's small unmasked ones.
class LanWs {
 public:
  LanWs(const LanNamespace& lan, int port, const std::string& target, const std::string& pin) {
    lan.run_inside([&] { socket_ = std::make_unique<Socket>(port, lan.host_address()); });
    socket_->send("GET " + target + " HTTP/1.1\r\nHost: " + lan.host_address() +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                  "x-corvalink-token: " + pin + "\r\n\r\n");
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos && read(1, head)) {
    }
    upgraded_ = head.rfind("HTTP/1.1 101", 0) == 0;
  }

  bool upgraded() const { return upgraded_; }

  void send_text(const std::string& text) {
    std::string f;
    f.push_back(static_cast<char>(0x81));
    f.push_back(static_cast<char>(0x80 | text.size()));  // messages here stay under 126 bytes
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(key, 4);
    for (std::size_t i = 0; i < text.size(); ++i) f.push_back(static_cast<char>(text[i] ^ key[i % 4]));
    socket_->send(f);
  }

  // The next text message with "t" == type.
  std::optional<Json> read_type(const std::string& type) {
    while (true) {
      std::string head;
      if (!read(2, head)) return std::nullopt;
      std::size_t len = static_cast<unsigned char>(head[1]) & 0x7f;
      // 126 and 127: the length follows in 2 or 8 bytes, most significant first.
      if (len >= 126) {
        std::string ext;
        if (!read(len == 126 ? 2 : 8, ext)) return std::nullopt;
        len = 0;
        for (const char c : ext) len = (len << 8) | static_cast<unsigned char>(c);
      }
      std::string payload;
      if (!read(len, payload)) return std::nullopt;
      if ((head[0] & 0x0f) != 1) continue;
      Json msg = Json::parse(payload);
      if (msg.at("t").as_string_or("") == type) return msg;
    }
  }

 private:
  bool read(std::size_t n, std::string& out) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    const std::size_t want = out.size() + n;
    char buf[4096];
    while (out.size() < want) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd p{socket_->fd(), POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t got = ::recv(socket_->fd(), buf, std::min(sizeof buf, want - out.size()), 0);
      if (got <= 0) return false;
      out.append(buf, static_cast<std::size_t>(got));
    }
    return true;
  }

  std::unique_ptr<Socket> socket_;
  bool upgraded_ = false;
};

class JamSecret : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    lan_ = LanNamespace::create(why);
    if (!lan_) GTEST_SKIP() << why;
    std::ifstream in(bridge_.home() + "/.corvalink/pin.txt");
    std::getline(in, pin_);
    ASSERT_TRUE(watcher_.joined());
  }

  // A POST from a phone on the LAN naming `cid` (the admin's id unless told), with `secret` when
  // non-empty.
  HttpResponse phone_post(const std::string& path, const std::string& body, const std::string& secret,
                          const std::string& cid = kAdminId) {
    std::map<std::string, std::string> headers = {{"x-corvalink-client", cid}, {"x-corvalink-token", pin_}};
    if (!secret.empty()) headers["x-corvalink-secret"] = secret;
    HttpResponse r;
    lan_->run_inside([&] { r = http_request(bridge_.port(), "POST", path, headers, body, lan_->host_address()); });
    return r;
  }

  std::unique_ptr<LanWs> phone_ws(const std::string& secret) {
    std::string target = std::string("/ws?cid=") + kAdminId;
    if (!secret.empty()) target += "&secret=" + secret;
    return std::make_unique<LanWs>(*lan_, bridge_.port(), target, pin_);
  }

  // Waits for Live to receive `command` (compact JSON as Live reads it).
  bool live_received(const std::string& command) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& r : live_.requests()) {
        if (r == command) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  FakePeer live_{answer_all("{}")};
  Bridge bridge_{BridgeOptions{.env = {{"ABLETON_PORT", std::to_string(live_.port())}}}};
  WsTestClient watcher_{bridge_.port(), "/ws"};  // on the Mac: sees every broadcast
  std::unique_ptr<LanNamespace> lan_;
  std::string pin_;
};

TEST_F(JamSecret, TheAdminsIdWithoutItsSecretIsNoAdmin) {
  // The admin's phone switches jam mode on and is handed its secret.
  const HttpResponse on = phone_post("/api/jam", R"({"action":"toggle"})", "");
  ASSERT_EQ(on.status, 200) << on.body;
  const Json answer = Json::parse(on.body);
  const std::string secret = answer.at("secret").as_string_or("");
  ASSERT_EQ(secret.size(), 32u) << on.body;
  EXPECT_EQ(answer.at("jam").at("admin_id"), Json(kAdminId));
  std::optional<Json> pushed = watcher_.read_type("jam");
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->at("cid"), Json(kAdminId));

  // The secret stays out of everything anyone else can read.
  EXPECT_EQ(pushed->dump().find(secret), std::string::npos) << "the jam broadcast";
  EXPECT_EQ(bridge_.get("/api/jam").body.find(secret), std::string::npos) << "GET /api/jam";
  EXPECT_EQ(bridge_.get("/api/journal").body.find(secret), std::string::npos) << "the journal";

  // A second phone copies the public id: no admin action, and its own broadcasts name no id.
  struct Case {
    std::string secret;
    const char* why;
  };
  for (const Case& c : {Case{"", "no secret"}, Case{std::string(32, '0'), "a wrong secret"}}) {
    SCOPED_TRACE(c.why);
    const HttpResponse freeze = phone_post("/api/jam", R"({"action":"freeze"})", c.secret);
    EXPECT_EQ(freeze.status, 403);
    EXPECT_EQ(Json::parse(freeze.body).at("error"), Json(kAdminOnly));
    const HttpResponse play = phone_post("/api/transport", R"({"action":"play"})", c.secret);
    EXPECT_EQ(play.status, 403);
    EXPECT_EQ(Json::parse(play.body).at("error"), Json("Participant non inscrit dans le tableau Jam"));
  }
  ASSERT_EQ(phone_post("/api/jam", R"({"action":"join"})", "").status, 200) << "it may join, as a guest";
  pushed = watcher_.read_type("jam");
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->at("cid"), Json(""));
  EXPECT_FALSE(pushed->at("jam").at("frozen").as_bool(true));
  {
    std::unique_ptr<LanWs> ws = phone_ws("");
    ASSERT_TRUE(ws->upgraded());
    ws->send_text(R"({"t":"vol","i":1,"v":1.0})");
    std::optional<Json> err = ws->read_type("err");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->at("message"), Json("Participant non inscrit dans le tableau Jam"));
  }

  // With the secret the same requests pass.
  const HttpResponse frozen = phone_post("/api/jam", R"({"action":"freeze","frozen":true})", secret);
  ASSERT_EQ(frozen.status, 200) << frozen.body;
  EXPECT_EQ(Json::parse(frozen.body).at("jam").at("frozen"), Json(true));
  EXPECT_EQ(Json::parse(frozen.body).at("secret"), Json()) << "freezing hands out nothing";
  EXPECT_NE(phone_post("/api/transport", R"({"action":"play"})", secret).status, 403);

  // Jam mode off: every move passes, but only the admin's volume goes uncapped.
  ASSERT_EQ(phone_post("/api/jam", R"({"action":"toggle","enabled":false})", secret).status, 200);
  std::unique_ptr<LanWs> impostor = phone_ws("");
  std::unique_ptr<LanWs> admin = phone_ws(secret);
  ASSERT_TRUE(impostor->upgraded() && admin->upgraded());
  impostor->send_text(R"({"t":"vol","i":1,"v":1.0})");
  EXPECT_TRUE(live_received(R"({"params":{"track_index":1,"volume":0.85},"type":"set_track_volume"})"));
  admin->send_text(R"({"t":"vol","i":2,"v":1.0})");
  EXPECT_TRUE(live_received(R"({"params":{"track_index":2,"volume":1},"type":"set_track_volume"})"));

  EXPECT_EQ(bridge_.get("/api/journal").body.find(secret), std::string::npos) << "nor later";
}

// A socket opened under an id before that id was given its secret does not keep the id: each
// message is judged with the rights its identity has at that moment.
TEST_F(JamSecret, ASocketOpenedBeforeTheSecretLosesTheId) {
  std::unique_ptr<LanWs> early = phone_ws("");
  ASSERT_TRUE(early->upgraded());
  const HttpResponse on = phone_post("/api/jam", R"({"action":"toggle"})", "");
  ASSERT_EQ(on.status, 200) << on.body;
  const std::string secret = Json::parse(on.body).at("secret").as_string_or("");
  ASSERT_EQ(secret.size(), 32u);

  for (const char* move : {R"({"t":"vol","i":1,"v":1.0})", R"({"t":"seek","v":64})", R"({"t":"param","i":0,"d":0,"p":1,"v":0.5})"}) {
    SCOPED_TRACE(move);
    early->send_text(move);
    const std::optional<Json> err = early->read_type("err");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->at("message"), Json("Participant non inscrit dans le tableau Jam"));
  }
  // The admin's phone reopens with its secret and is the admin again.
  std::unique_ptr<LanWs> reopened = phone_ws(secret);
  ASSERT_TRUE(reopened->upgraded());
  reopened->send_text(R"({"t":"vol","i":2,"v":1.0})");
  EXPECT_TRUE(live_received(R"({"params":{"track_index":2,"volume":1},"type":"set_track_volume"})"));
  for (const std::string& r : live_.requests()) {
    EXPECT_EQ(r.find(R"("track_index":1,"volume")"), std::string::npos) << r;
    EXPECT_EQ(r.find("set_song_time"), std::string::npos) << r;
    EXPECT_EQ(r.find("set_device_parameter"), std::string::npos) << r;
  }
}

// Taking an id again: its holder keeps its secret; nobody else can take a held slot.
TEST_F(JamSecret, AHeldSlotStaysWithItsHolder) {
  ASSERT_EQ(bridge_.post("/api/jam", R"({"action":"toggle"})").status, 200) << "the Mac leads";
  const HttpResponse joined = phone_post("/api/jam", R"({"action":"join","role":"drums"})", "");
  ASSERT_EQ(joined.status, 200) << joined.body;
  const std::string secret = Json::parse(joined.body).at("secret").as_string_or("");
  ASSERT_EQ(secret.size(), 32u);

  const HttpResponse again = phone_post("/api/jam", R"({"action":"claim","role":"bass"})", secret);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(Json::parse(again.body).at("secret"), Json(secret));
  EXPECT_EQ(phone_post("/api/jam", R"({"action":"join","client_id":"chef","role":"fx"})", "").status, 403)
      << "a copy of the id, without the secret";
  EXPECT_EQ(Json::parse(bridge_.get("/api/jam").body).at("jam").at("assignments").at(kAdminId).at("role"), Json("bass"));
}

// A seat the admin makes for a musician who has not arrived yet is not open to whoever names it
// first: only the phone given the seat's secret plays as that member.
TEST_F(JamSecret, ASeatBelongsToThePhoneGivenItsSecret) {
  ASSERT_EQ(bridge_.post("/api/jam", R"({"action":"toggle"})").status, 200) << "the Mac leads";
  const HttpResponse seated =
      bridge_.post("/api/jam", R"({"action":"set_member","client_id":"nina","role":"drums","allow_transport":true})");
  ASSERT_EQ(seated.status, 200) << seated.body;
  const std::string seat = Json::parse(seated.body).at("seats").at("nina").as_string_or("");
  ASSERT_EQ(seat.size(), 32u) << seated.body;

  // Someone else names the id first: no play, no taking the seat over, no leaving with it.
  const HttpResponse play = phone_post("/api/transport", R"({"action":"play"})", "", "nina");
  EXPECT_EQ(play.status, 403);
  EXPECT_EQ(Json::parse(play.body).at("error"), Json("Participant non inscrit dans le tableau Jam"));
  EXPECT_EQ(phone_post("/api/jam", R"({"action":"join","client_id":"nina"})", "", "nina").status, 403);
  EXPECT_EQ(phone_post("/api/jam", R"({"action":"release","client_id":"nina"})", "", "nina").status, 403);

  // The musician's phone, opened with the seat's secret, plays in the role the admin gave.
  EXPECT_EQ(phone_post("/api/transport", R"({"action":"play"})", seat, "nina").status, 200);
  EXPECT_TRUE(live_received(R"({"params":{},"type":"start_playback"})"));
  EXPECT_EQ(Json::parse(bridge_.get("/api/jam").body).at("jam").at("assignments").at("nina").at("role"), Json("drums"));
}

}  // namespace
