// The connection slot rules: the shared cap, the loopback reserve, the per-address cap and the
// WebSocket sessions' share, each on both sides of its limit, and slots coming back on release.
#include <gtest/gtest.h>

#include <string>

#include "http/connection_limits.h"

using namespace corvalink;

namespace {

using Admission = ConnectionLimits::Admission;

const Peer kMac{"127.0.0.1", true};
Peer lan(int host) { return Peer{"198.18.0." + std::to_string(host), false}; }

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
    ASSERT_EQ(limits.admit(lan(static_cast<int>(i % 8) + 2)), Admission::kAdmitted) << i;
  }
  EXPECT_EQ(limits.admit(lan(100)), Admission::kServerFull) << "a fresh address finds the LAN's share taken";
  fill(limits, kMac, kLoopbackReserve);
  EXPECT_EQ(limits.open(), kMaxClients);
  EXPECT_EQ(limits.admit(kMac), Admission::kServerFull) << "the cap holds for this machine too";

  limits.release(kMac, false);
  EXPECT_EQ(limits.admit(lan(100)), Admission::kServerFull) << "a reserved slot never goes to the LAN";
  EXPECT_EQ(limits.admit(kMac), Admission::kAdmitted);
}

TEST(ConnectionLimits, ThisMachineMayTakeEverySlot) {
  ConnectionLimits limits;
  fill(limits, kMac, kMaxClients);
  EXPECT_EQ(limits.admit(kMac), Admission::kServerFull);
  EXPECT_EQ(limits.admit(lan(2)), Admission::kServerFull);
}

TEST(ConnectionLimits, SessionsLeaveRoomForRequests) {
  ConnectionLimits limits;
  fill(limits, kMac, kMaxSessions + 1);
  for (std::size_t i = 0; i < kMaxSessions; ++i) ASSERT_TRUE(limits.begin_session()) << i;
  EXPECT_FALSE(limits.begin_session()) << "one session more than the share";
  EXPECT_EQ(limits.sessions(), kMaxSessions);

  // The remaining slots still take plain requests, from the LAN as well.
  fill(limits, lan(2), kMaxClients - kLoopbackReserve - (kMaxSessions + 1));
  limits.release(kMac, true);
  EXPECT_EQ(limits.sessions(), kMaxSessions - 1);
  EXPECT_TRUE(limits.begin_session()) << "an ended session gives its share back";
}

}  // namespace
