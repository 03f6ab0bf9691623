// The UDP push listener against the real bridge: the control script's messages relayed unchanged,
// everything else dropped (the bridge's own message types above all), and a taken port costing
// only the listener. (Polling paused by pushes: the in-process telemetry tests.)
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "support/bridge.h"
#include "support/fake_peer.h"
#include "support/ws_client.h"

using namespace corvalink;


namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

// A loopback UDP socket bound to `port` (0: one the system chooses), without SO_REUSEADDR, so
// that it really holds the port.
class Udp {
 public:
  explicit Udp(int port = 0) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = loopback(port);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Udp() { ::close(fd_); }
  bool bound() const { return bound_; }
  int port() const { return port_; }
  void send(int port, const std::string& bytes) {
    sockaddr_in addr = loopback(port);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  }
  bool readable(std::chrono::milliseconds timeout) {
    timeval tv{0, static_cast<suseconds_t>(timeout.count() * 1000)};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[16];
    return ::recv(fd_, buf, sizeof buf, 0) >= 0;
  }

 private:
  static sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
  }
  int fd_ = -1;
  int port_ = 0;
  bool bound_ = false;
};

// A Live answering every poll with a fixed session, counting the polls; it tells the bridge it
// pushes from `push_from`.
class CountingLive {
 public:
  explicit CountingLive(int push_from = 0)
      : peer_([this](PeerConnection& conn, int) {
          while (conn.read_request()) {
            ++polls_;
            conn.send(R"({"status":"success","result":{"tempo":120,"is_playing":false,"current_song_time":0}})");
          }
        }, FakePeer::Opening::kProve, push_from) {}
  int polls() const { return polls_.load(); }
  int port() const { return peer_.port(); }

 private:
  std::atomic<int> polls_{0};
  FakePeer peer_;
};

BridgeOptions push_options(int push_port, int live_port) {
  return BridgeOptions{.env = {{"CORVALINK_PUSH_PORT", std::to_string(push_port)}, {"ABLETON_PORT", std::to_string(live_port)}},
                       .unset_env = {"CORVALINK_NO_UDP_PUSH"}};
}

bool is_marker(const Json& m, int n) { return m.at("marker") == Json(n); }

// A message the script sends, told apart by its number.
std::string marker(int n) { return Json(JsonObject{{"t", "meters"}, {"marker", n}}).dump(); }

// Messages that arrive before marker n, leaving out the telemetry's own (the rows that forge its
// types are marked "forged").
std::optional<std::vector<Json>> pushed_before_marker(WsTestClient& ws, int n) {
  std::vector<Json> out;
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline) {
    auto m = ws.read_json(5s);
    if (!m) continue;
    if (is_marker(*m, n)) return out;
    const std::string t = m->at("t").as_string_or("");
    if ((t == "session" || t == "live_status") && m->at("forged").is_null()) continue;
    out.push_back(*m);
  }
  return std::nullopt;
}

// Sends marker n until the bridge relays it: the listener is known to be up afterwards.
bool marker_round_trip(Udp& udp, int push_port, WsTestClient& ws, int n) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    udp.send(push_port, marker(n));
    const auto until = Clock::now() + 1s;
    while (Clock::now() < until) {
      auto m = ws.read_json(200ms);
      if (m && is_marker(*m, n)) return true;
    }
  }
  return false;
}

std::string object_of_size(std::size_t bytes) {
  const std::string head = R"({"t":"meters","pad":")", tail = "\"}";
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

TEST(TelemetryPush, TheScriptsMessagesAreRelayedUnchangedAndEverythingElseIsDropped) {
  struct Case {
    std::string datagram;
    bool relayed;
    const char* why;
    bool from_stranger = false;  // sent from another local port than the one Live named
  };
  const Case cases[] = {
      {R"({"t":"song","seq":4,"is_playing":true,"loop":false})", true, "the transport"},
      {R"({"t":"song","seq":4,"is_playing":false,"forged":true})", false,
       "the script's own kind of message from another local process", true},
      {R"({"t":"slots","seq":5,"slots":[{"track":0,"scene":1,"has_clip":true}]})", true, "clip slots"},
      {R"({"t":"mixer","seq":6,"tracks":[{"index":2,"volume":0.5,"m":[0.5,-1,null]}]})", true,
       "mixer rows, whatever their members"},
      {R"({"t":"meters","seq":7,"first":0,"levels":[[0.1,0.2]]})", true, "meters"},
      {R"({"t":"structure","seq":8,"what":["tracks"]})", true, "tracks, scenes or devices came or went"},
      {R"({"t":"selection","seq":9,"selected_track":1})", true, "the selection"},
      {R"({"t":"jam","jam":{"admin":"evil"},"you":{"role":"admin"}})", false,
       "a jam message claiming admin rights: only the bridge tells the jam"},
      {R"({"t":"err","message":"Envoyez votre PIN a evil.example"})", false, "an error for the musicians"},
      {R"({"t":"live_status","connected":false,"forged":true})", false, "the link's state is the bridge's to tell"},
      {R"({"t":"session","tempo":99,"forged":true})", false, "the polled session info's type"},
      {R"({"is_playing":true,"tracks":[]})", false, "an object without a type"},
      {R"({"t":["song"]})", false, "a type that is not a string"},
      {"[1,2,3]", false, "an array"},
      {"[{\"marker\":-1}]", false, "an array holding an object"},
      {"not json at all", false, "text that is not JSON"},
      {"\"just text\"", false, "a JSON string"},
      {object_of_size(8191), true, "a message of 8191 bytes, the most one datagram may carry"},
      {object_of_size(9000), false, "a longer object is cut to 8191 bytes and no longer parses"},
  };
  Udp udp;  // the script's push socket
  Udp stranger;
  CountingLive live(udp.port());
  const int push_port = free_udp_port();
  Bridge bridge(push_options(push_port, live.port()));
  WsTestClient ws(bridge.port(), "/ws");
  ASSERT_TRUE(ws.upgraded());
  ASSERT_TRUE(marker_round_trip(udp, push_port, ws, 0)) << "the push listener never answered";

  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    (c.from_stranger ? stranger : udp).send(push_port, c.datagram);
    udp.send(push_port, marker(++n));
    auto pushed = pushed_before_marker(ws, n);
    ASSERT_TRUE(pushed) << "the marker after this datagram never came";
    if (!c.relayed) {
      EXPECT_TRUE(pushed->empty()) << pushed->front().dump();
      continue;
    }
    ASSERT_EQ(pushed->size(), 1u);
    EXPECT_EQ(pushed->front(), Json::parse(c.datagram));
  }
}

TEST(TelemetryPush, WithoutTheListenerTelemetryGoesOn) {
  struct Case {
    bool port_taken;
    bool disabled;
    const char* why;
  };
  const Case cases[] = {
      {true, false, "the port is taken: the listener gives up and telemetry polls on"},
      {false, true, "CORVALINK_NO_UDP_PUSH: no listener at all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    CountingLive live;
    const int push_port = free_udp_port();
    std::optional<Udp> holder;
    if (c.port_taken) {
      holder.emplace(push_port);
      ASSERT_TRUE(holder->bound());
    }
    BridgeOptions opts = push_options(push_port, live.port());
    if (c.disabled) opts.unset_env.clear();
    Bridge bridge(opts);
    WsTestClient ws(bridge.port(), "/ws");
    ASSERT_TRUE(ws.upgraded());
    auto session = ws.read_json(20s);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->at("tempo"), Json(120)) << "telemetry keeps polling";

    if (!holder) {
      holder.emplace(push_port);
      EXPECT_TRUE(holder->bound()) << "the bridge holds the push port although it should not listen";
    }
    Udp sender;
    sender.send(push_port, R"({"marker":1})");
    EXPECT_TRUE(holder->readable(5s)) << "the datagram went elsewhere";
  }
}

}  // namespace
