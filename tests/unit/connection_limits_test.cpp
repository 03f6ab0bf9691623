// The connection slot rules: the shared cap, the loopback reserve, the per-address and per-block
// caps and the WebSocket sessions' share with its loopback reserve, each on both sides of its
// limit, and slots coming back on release.
#include <gtest/gtest.h>

#include <string>

#include "http/connection_limits.h"

using namespace corvalink;

namespace {

using Admission = ConnectionLimits::Admission;

const Peer kMac{"127.0.0.1", true};
// `host` in the /24 numbered `block`.
Peer lan(int host, int block = 0) {
  return Peer{"198.18." + std::to_string(block) + "." + std::to_string(host), false};
}

// Admits `n` connections from `peer`, failing on the first refusal.
void fill(ConnectionLimits& limits, const Peer& peer, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(limits.admit(peer), Admission::kAdmitted) << peer.address << " #" << i;
}

TEST(ConnectionLimits, OneLanAddressHoldsAtMostItsShare) {
  ConnectionLimits limits;
  fill(limits, lan(2), kMaxPerAddress);
  EXPECT_EQ(limits.admit(lan(2)), Admission::kAddressFull);
  EXPECT_EQ(limits.admit(lan(3)), Admission::kAdmitted) << "another address is not held back";
  EXPECT_EQ(limits.admit(kMac), Admission::kAdmitted);

  limits.release(lan(2), false);
  EXPECT_EQ(limits.admit(lan(2)), Admission::kAdmitted) << "a released slot is the address's again";
  EXPECT_EQ(limits.admit(lan(2)), Admission::kAddressFull);
}

TEST(ConnectionLimits, TheLanLeavesTheReserveToThisMachine) {
  ConnectionLimits limits;
  const std::size_t lan_share = kMaxClients - kLoopbackReserve;
  for (std::size_t i = 0; i < lan_share; ++i) {
    ASSERT_EQ(limits.admit(lan(static_cast<int>(i % 8) + 2, static_cast<int>(i % 4))), Admission::kAdmitted) << i;
  }
  EXPECT_EQ(limits.admit(lan(100, 9)), Admission::kServerFull) << "a fresh address finds the LAN's share taken";
  fill(limits, kMac, kLoopbackReserve);
  EXPECT_EQ(limits.open(), kMaxClients);
  EXPECT_EQ(limits.admit(kMac), Admission::kServerFull) << "the cap holds for this machine too";

  limits.release(kMac, false);
  EXPECT_EQ(limits.admit(lan(100, 9)), Admission::kServerFull) << "a reserved slot never goes to the LAN";
  EXPECT_EQ(limits.admit(kMac), Admission::kAdmitted);
}

TEST(ConnectionLimits, ThisMachineMayTakeEverySlot) {
  ConnectionLimits limits;
  fill(limits, kMac, kMaxClients);
  EXPECT_EQ(limits.admit(kMac), Admission::kServerFull);
  EXPECT_EQ(limits.admit(lan(2)), Admission::kServerFull);
}

// The fault this mends: four addresses of one /24 with 32 idle sockets each took all 112 LAN slots.
TEST(ConnectionLimits, OneNetworkBlockHoldsAtMostItsShare) {
  ConnectionLimits limits;
  for (int host = 2; host < 6; ++host) {
    for (std::size_t i = 0; i < kMaxPerAddress; ++i) limits.admit(lan(host));
  }
  EXPECT_EQ(limits.open(), kMaxPerBlock);
  EXPECT_EQ(limits.admit(lan(200)), Admission::kBlockFull) << "a fresh address of the same /24";
  fill(limits, lan(2, 1), kMaxPerAddress);
  EXPECT_EQ(limits.admit(lan(3, 1)), Admission::kAdmitted) << "another /24 still gets in";
  EXPECT_EQ(limits.admit(kMac), Admission::kAdmitted);

  limits.release(lan(3), false);
  EXPECT_EQ(limits.admit(lan(200)), Admission::kAdmitted) << "a released slot is the block's again";
  EXPECT_EQ(limits.admit(lan(201)), Admission::kBlockFull);
}

TEST(ConnectionLimits, AddressBlocks) {
  struct Case {
    const char* address;
    const char* block;
    const char* why;
  };
  const Case cases[] = {
      {"198.18.7.201", "198.18.7.0/24", "IPv4: its /24"},
      {"198.18.7.0", "198.18.7.0/24", "the block's first address"},
      {"198.18.8.1", "198.18.8.0/24", "the next /24 is another block"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64", "IPv6: its /64"},
      {"fe80::1", "fe80::/64", "link-local"},
      {"::ffff:198.18.7.201", "198.18.7.0/24", "IPv4-mapped counts as IPv4"},
      {"", "", "an unreadable peer is its own block"},
      {"not-an-address", "not-an-address", "nor is anything else merged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(address_block(c.address), c.block);
  }
}

TEST(ConnectionLimits, SessionsLeaveRoomForRequestsAndForThisMachine) {
  ConnectionLimits limits;
  const std::size_t lan_sessions = kMaxSessions - kLoopbackSessionReserve;
  for (std::size_t i = 0; i < lan_sessions; ++i) {
    const Peer phone = lan(static_cast<int>(i % 8) + 2, static_cast<int>(i % 4));
    ASSERT_EQ(limits.admit(phone), Admission::kAdmitted) << i;
    ASSERT_TRUE(limits.begin_session(phone)) << i;
  }
  fill(limits, lan(2, 5), 1);
  EXPECT_FALSE(limits.begin_session(lan(2, 5))) << "the LAN's sessions are all taken";
  fill(limits, kMac, kLoopbackSessionReserve + 1);
  for (std::size_t i = 0; i < kLoopbackSessionReserve; ++i) ASSERT_TRUE(limits.begin_session(kMac)) << i;
  EXPECT_FALSE(limits.begin_session(kMac)) << "one session more than the share";
  EXPECT_EQ(limits.sessions(), kMaxSessions);

  // The remaining slots still take plain requests, from the LAN as well.
  fill(limits, lan(3, 5), kMaxClients - kLoopbackReserve - lan_sessions - 1);
  limits.release(kMac, true);
  EXPECT_FALSE(limits.begin_session(lan(2, 5))) << "a session of this machine's share stays its own";
  EXPECT_TRUE(limits.begin_session(kMac));
  limits.release(lan(2, 0), true);
  EXPECT_TRUE(limits.begin_session(lan(2, 5))) << "an ended LAN session gives its share back";
}

}  // namespace
