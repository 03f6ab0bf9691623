// WebSocket sessions held against the bridge: the LAN cannot take the sessions this machine
// keeps, a session quiet for a minute is closed with 1001, and a session whose client stopped
// reading ends (and frees its slot) once a write to it fails.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/bridge.h"
#include "support/fake_peer.h"
#include "support/lan_namespace.h"
#include "support/ws_client.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

// The bridge's limits, as a client sees them.
constexpr std::size_t kSessions = 96;
constexpr std::size_t kLoopbackSessions = 8;
constexpr auto kIdleTimeout = 60s;
constexpr const char* kToken = "s3cret";
constexpr std::uint8_t kOpClose = 8;
constexpr std::uint8_t kOpPing = 9;
constexpr std::uint8_t kOpPong = 10;

// With a token from the environment, this machine presents it too.
std::string target(const std::string& cid) { return "/ws?cid=" + cid + "&token=" + kToken; }

// Reads until a frame with `opcode`, skipping broadcasts; nullopt on time-out or close.
std::optional<WsFrame> read_opcode(WsTestClient& ws, std::uint8_t opcode, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    std::optional<WsFrame> f = ws.read_frame(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (!f || f->opcode == opcode) return f;
  }
  return std::nullopt;
}

// The fault: 96 LAN sessions held open, and the Mac's own app was refused.
TEST(WsHeldSessions, TheLanLeavesSessionsToThisMachine) {
  std::string why;
  const std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) GTEST_SKIP() << why;
  // Two networks of two addresses: the LAN's sessions, not a per-address or network cap, are what
  // runs out.
  std::vector<std::string> phones = lan->add_phone_addresses(0, 2);
  for (const std::string& a : lan->add_phone_addresses(1, 2)) phones.push_back(a);
  ASSERT_EQ(phones.size(), 4u) << "could not add addresses to the namespace";
  Bridge bridge{BridgeOptions{.env = {{"CORVALINK_TOKEN", kToken}}}};
  const int port = bridge.port();

  const std::size_t lan_share = kSessions - kLoopbackSessions;
  std::vector<std::unique_ptr<WsTestClient>> held;
  std::unique_ptr<WsTestClient> one_more;
  lan->run_inside([&] {
    for (std::size_t i = 0; i < lan_share; ++i) {
      held.push_back(std::make_unique<WsTestClient>(port, target("p" + std::to_string(i)), lan->host_address(),
                                                    phones[i % phones.size()]));
      ASSERT_TRUE(held.back()->upgraded()) << "session " << i << ": " << held.back()->handshake().raw;
    }
    one_more = std::make_unique<WsTestClient>(port, target("late"), lan->host_address(), phones.front());
  });
  ASSERT_EQ(held.size(), lan_share);
  EXPECT_EQ(one_more->handshake().status, 503) << one_more->handshake().raw;
  EXPECT_EQ(one_more->handshake().body, R"({"error":"Too many WebSocket sessions","ok":false})");

  for (std::size_t i = 0; i < kLoopbackSessions; ++i) {
    held.push_back(std::make_unique<WsTestClient>(port, target("mac" + std::to_string(i))));
    ASSERT_TRUE(held.back()->upgraded()) << "this machine's session " << i << ": " << held.back()->handshake().raw;
  }
  WsTestClient over(port, target("mac-over"));
  EXPECT_EQ(over.handshake().status, 503) << "the cap holds for this machine too";
}

// A phone that vanished without a FIN, or a socket held open on purpose, says nothing; a page
// left open pings. Only the quiet one is closed, with 1001, and its socket then ends.
TEST(WsHeldSessions, AQuietSessionIsClosedAfterAMinute) {
  std::string why;
  const std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) GTEST_SKIP() << why;
  Bridge bridge{BridgeOptions{.env = {{"CORVALINK_TOKEN", kToken}}}};
  std::unique_ptr<WsTestClient> quiet;
  std::unique_ptr<WsTestClient> pinging;
  lan->run_inside([&] {
    quiet = std::make_unique<WsTestClient>(bridge.port(), target("quiet"), lan->host_address(),
                                           lan->phone_address());
    pinging = std::make_unique<WsTestClient>(bridge.port(), target("pinging"), lan->host_address(),
                                             lan->phone_address());
  });
  ASSERT_TRUE(quiet->upgraded()) << quiet->handshake().raw;
  ASSERT_TRUE(pinging->upgraded()) << pinging->handshake().raw;

  std::optional<WsFrame> bye;
  auto next_ping = Clock::now();
  for (const auto give_up = Clock::now() + kIdleTimeout + 30s; !bye && Clock::now() < give_up;) {
    if (Clock::now() >= next_ping) {
      ASSERT_TRUE(pinging->send_frame(kOpPing, "still here"));
      ASSERT_TRUE(read_opcode(*pinging, kOpPong, 5s)) << "the pinging session was closed";
      next_ping = Clock::now() + 20s;
    }
    std::optional<WsFrame> f = quiet->read_frame(1s);
    if (f && f->opcode == kOpClose) bye = f;
  }
  ASSERT_TRUE(bye) << "the quiet session was never closed";
  EXPECT_EQ(bye->payload, std::string("\x03\xE9", 2)) << "code 1001, going away";
  EXPECT_TRUE(quiet->closed()) << "its socket ends after the close frame";

  ASSERT_TRUE(pinging->send_frame(kOpPing, "after"));
  EXPECT_TRUE(read_opcode(*pinging, kOpPong, 5s)) << "the session that pinged lives on";
}

// The fault: a client that stops reading is dropped from the broadcasts once a write to it fails,
// but its session went on waiting for frames that never came, holding its slot for good.
TEST(WsHeldSessions, AFailedWriteEndsTheSession) {
  // Pushed datagrams are broadcast to every session; the stalled client reads none of them, so
  // its window and the bridge's send buffer fill, and a write waits in vain. They come from the
  // port Live names at its opening, as the control script's do.
  const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t from_len = sizeof from;
  ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
  ASSERT_EQ(::getsockname(udp, reinterpret_cast<sockaddr*>(&from), &from_len), 0);
  FakePeer live(answer_all(R"({"tempo":120,"is_playing":false,"current_song_time":0})"), FakePeer::Opening::kProve,
                ntohs(from.sin_port));
  const int push_port = free_udp_port();
  Bridge bridge{BridgeOptions{.env = {{"CORVALINK_PUSH_PORT", std::to_string(push_port)},
                                      {"ABLETON_PORT", std::to_string(live.port())}},
                              .unset_env = {"CORVALINK_NO_UDP_PUSH"}}};
  WsTestClient stalled(bridge.port(), "/ws?cid=stalled");
  ASSERT_TRUE(stalled.joined()) << stalled.handshake().raw;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(push_port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string datagram = R"({"t":"meters","pad":")" + std::string(8000, 'x') + R"("})";
  bool dropped = false;
  for (const auto give_up = Clock::now() + 30s; !dropped && Clock::now() < give_up;) {
    for (int i = 0; i < 20; ++i) {
      ::sendto(udp, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    std::this_thread::sleep_for(100ms);
    dropped = Json::parse(bridge.get("/api/jam").body).at("jam").at("ws_clients") == Json(0);
  }
  ::close(udp);
  ASSERT_TRUE(dropped) << "the stalled client was never dropped from the broadcasts";
  // The bridge closes a connection's socket only after giving its slot back.
  EXPECT_TRUE(stalled.closed(10s)) << "the dropped client's session still holds its connection";
}

}  // namespace
