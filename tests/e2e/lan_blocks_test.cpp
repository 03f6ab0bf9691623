// Many addresses of one network holding idle connections: the network's share of the LAN slots
// is bounded, other networks and this machine are still served, and the idle connections are
// closed unanswered, giving their slots back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/bridge.h"
#include "support/lan_namespace.h"

namespace {

using namespace testsupport;

// The bridge's limits, as a client sees them.
constexpr std::size_t kPerAddress = 32;
constexpr std::size_t kPerNetwork = 64;
constexpr const char* kNetworkFull = R"({"error":"Too many connections from this network","ok":false})";

std::string manifest_request(const std::string& host) {
  return "GET /manifest.json HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

// The fault: four addresses of one /24 with 32 idle sockets each took all 112 LAN slots, and
// every other phone got a 503 for as long as they reopened them.
TEST(LanBlocks, FourAddressesOfOneNetworkLeaveRoomForOthers) {
  std::string why;
  const std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) GTEST_SKIP() << why;
  const std::vector<std::string> attackers = lan->add_phone_addresses(0, 4);
  ASSERT_EQ(attackers.size(), 4u) << "could not add addresses to the namespace";
  Bridge bridge;
  const int port = bridge.port();
  const std::string& host = lan->host_address();

  std::vector<Socket> idle;
  HttpResponse other_phone;
  lan->run_inside([&] {
    for (const std::string& from : attackers) {
      for (std::size_t i = 0; i < kPerAddress; ++i) idle.emplace_back(port, host, from);
    }
    // The phone's own address lies in another /24.
    other_phone = http_raw(port, manifest_request(host), 5s, host);
  });
  EXPECT_EQ(other_phone.status, 200) << "another network is served meanwhile: " << other_phone.raw;
  EXPECT_EQ(http_raw(port, manifest_request("127.0.0.1"), 5s).status, 200) << "and this machine";

  // As many sockets as the network's share is over have their 503 at once (the oldest: none has
  // proven itself, so each newcomer takes the place of the oldest); the others, having sent
  // nothing, are closed unanswered at the first-byte time-out.
  std::size_t refused = 0;
  std::size_t dropped = 0;
  for (Socket& s : idle) {
    const HttpResponse r = parse_response(s.read_all(15s));
    if (r.status == 0 && r.raw.empty()) {
      ++dropped;
      continue;
    }
    EXPECT_EQ(r.status, 503) << r.raw;
    EXPECT_EQ(r.body, kNetworkFull);
    ++refused;
  }
  EXPECT_EQ(dropped, kPerNetwork);
  EXPECT_EQ(refused, attackers.size() * kPerAddress - kPerNetwork);

  HttpResponse again;
  lan->run_inside([&] {
    Socket s(port, host, attackers.back());
    s.send(manifest_request(host));
    again = parse_response(s.read_all(5s));
  });
  EXPECT_EQ(again.status, 200) << "the network's slots came back: " << again.raw;
}

}  // namespace
