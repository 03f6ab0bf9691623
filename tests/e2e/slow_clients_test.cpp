// Clients that hold connections against the bridge: one LAN address dripping unfinished heads,
// WebSocket sessions by the dozen. Others must still be served, the drippers dropped at the
// request deadline, and whoever gets no slot a 503 rather than a silent close.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/bridge.h"
#include "support/lan_namespace.h"
#include "support/ws_client.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

// The bridge's limits, as a client sees them.
constexpr std::size_t kPerAddress = 32;
constexpr std::size_t kSessions = 96;

std::string manifest_request(const std::string& host, int port) {
  return "GET /manifest.json HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) + "\r\n\r\n";
}

// True once the peer has closed: a read sees the end (or a reset) rather than waiting.
bool peer_closed(const Socket& s) {
  pollfd p{s.fd(), POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char c;
  return ::recv(s.fd(), &c, 1, MSG_DONTWAIT) <= 0;
}

// One address on the LAN opens more connections than it may hold and drips an unfinished head
// on each, a byte a second (never pausing long enough for a single read to time out). Meanwhile
// this machine is served, the address's next connection gets a 503 at once, and when the
// request deadline comes every dripping connection is closed unanswered; the address is then
// served again.
TEST(SlowClients, OneAddressDrippingHeadsLocksNobodyOut) {
  std::string why;
  const std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) GTEST_SKIP() << why;
  Bridge bridge;
  const int port = bridge.port();
  const std::string& host = lan->host_address();

  std::vector<Socket> drips;
  lan->run_inside([&] {
    for (std::size_t i = 0; i < kPerAddress; ++i) {
      drips.emplace_back(port, host);
      ASSERT_TRUE(drips.back().send("GET /api/journal HTTP/1.1\r\n"));
    }
  });
  const auto started = std::chrono::steady_clock::now();

  {
    SCOPED_TRACE("one connection over the address's share");
    HttpResponse r;
    lan->run_inside([&] { r = http_raw(port, manifest_request(host, port), 5s, host); });
    EXPECT_EQ(r.status, 503) << r.raw;
    EXPECT_EQ(r.reason, "Service Unavailable");
    EXPECT_EQ(r.body, R"({"error":"Too many connections from this address","ok":false})");
  }
  {
    SCOPED_TRACE("this machine meanwhile");
    HttpResponse r = http_raw(port, "GET /api/journal HTTP/1.1\r\n\r\n", 5s);
    EXPECT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body, R"({"entries":[],"ok":true})");
  }

  // Drip until every connection is gone; a generous bound well past the deadline.
  std::size_t open = drips.size();
  while (open > 0 && std::chrono::steady_clock::now() - started < 30s) {
    open = 0;
    for (Socket& s : drips) {
      if (s.fd() < 0) continue;
      if (peer_closed(s)) {
        s.close();
        continue;
      }
      ++open;
      s.send("X");  // may fail once the bridge has closed its end
    }
    std::this_thread::sleep_for(1s);
  }
  EXPECT_EQ(open, 0u) << "dripping connections outlived the request deadline";
  EXPECT_GE(std::chrono::steady_clock::now() - started, 5s) << "dropped before the deadline, by a read time-out";

  HttpResponse again;
  lan->run_inside([&] { again = http_raw(port, manifest_request(host, port), 5s, host); });
  EXPECT_EQ(again.status, 200) << "the address's slots came back: " << again.raw;
}

// Sessions may fill only their share: the next upgrade gets a 503, while plain requests are
// still served; an ended session gives its place back.
TEST(SlowClients, WebSocketSessionsLeaveRoomForRequests) {
  Bridge bridge;
  std::vector<std::unique_ptr<WsTestClient>> sessions;
  for (std::size_t i = 0; i < kSessions; ++i) {
    sessions.push_back(std::make_unique<WsTestClient>(bridge.port(), "/ws?cid=s" + std::to_string(i)));
    ASSERT_TRUE(sessions.back()->upgraded()) << "session " << i << ": " << sessions.back()->handshake().raw;
  }

  WsTestClient refused(bridge.port(), "/ws?cid=one-more");
  EXPECT_EQ(refused.handshake().status, 503) << refused.handshake().raw;
  EXPECT_EQ(refused.handshake().body, R"({"error":"Too many WebSocket sessions","ok":false})");

  HttpResponse r = http_raw(bridge.port(), "GET /api/journal HTTP/1.1\r\n\r\n", 5s);
  EXPECT_EQ(r.status, 200) << r.raw;

  sessions.front().reset();  // the bridge sees the close and ends that session
  bool admitted = false;
  for (auto deadline = std::chrono::steady_clock::now() + 10s; !admitted && std::chrono::steady_clock::now() < deadline;) {
    admitted = WsTestClient(bridge.port(), "/ws?cid=later").upgraded();
    if (!admitted) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(admitted) << "an ended session did not give its place back";
}

}  // namespace
