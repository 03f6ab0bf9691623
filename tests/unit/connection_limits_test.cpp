// The connection slot rules: the shared cap, the loopback reserve, the per-address and per-block
// caps and the WebSocket sessions' share with its loopback reserve, each on both sides of its
// limit; slots coming back on release; and which unproven connection a newcomer displaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/connection_limits.h"

using namespace corvalink;

namespace {

using Admission = ConnectionLimits::Admission;
using Id = ConnectionLimits::Id;

const Peer kMac{"127.0.0.1", true};
// `host` in the /24 numbered `block`.
Peer lan(int host, int block = 0) {
  return Peer{"198.18." + std::to_string(block) + "." + std::to_string(host), false};
}

Admission verdict(ConnectionLimits& limits, const Peer& peer) { return limits.admit(peer).verdict; }

// Admits `n` connections from `peer` (failing on the first refusal or displacement), proven
// unless `proven` is false; their ids, oldest first.
std::vector<Id> fill(ConnectionLimits& limits, const Peer& peer, std::size_t n, bool proven = true) {
  std::vector<Id> ids;
  for (std::size_t i = 0; i < n; ++i) {
    const ConnectionLimits::Admitted a = limits.admit(peer);
    EXPECT_EQ(a.verdict, Admission::kAdmitted) << peer.address << " #" << i;
    EXPECT_EQ(a.displaced, 0u) << peer.address << " #" << i;
    if (proven) limits.prove(a.id);
    ids.push_back(a.id);
  }
  return ids;
}

// Connections here are proven (fill's default): none may be displaced, so each limit refuses.
TEST(ConnectionLimits, OneLanAddressHoldsAtMostItsShare) {
  ConnectionLimits limits;
  const std::vector<Id> held = fill(limits, lan(2), kMaxPerAddress);
  EXPECT_EQ(verdict(limits, lan(2)), Admission::kAddressFull);
  EXPECT_EQ(verdict(limits, lan(3)), Admission::kAdmitted) << "another address is not held back";
  EXPECT_EQ(verdict(limits, kMac), Admission::kAdmitted);

  limits.release(held.front());
  EXPECT_EQ(verdict(limits, lan(2)), Admission::kAdmitted) << "a released slot is the address's again";
  EXPECT_EQ(verdict(limits, lan(2)), Admission::kAddressFull);
}

TEST(ConnectionLimits, TheLanLeavesTheReserveToThisMachine) {
  ConnectionLimits limits;
  const std::size_t lan_share = kMaxClients - kLoopbackReserve;
  for (std::size_t i = 0; i < lan_share; ++i) {
    fill(limits, lan(static_cast<int>(i % 8) + 2, static_cast<int>(i % 4)), 1);
  }
  EXPECT_EQ(verdict(limits, lan(100, 9)), Admission::kServerFull) << "a fresh address finds the LAN's share taken";
  const std::vector<Id> mac = fill(limits, kMac, kLoopbackReserve);
  EXPECT_EQ(limits.open(), kMaxClients);
  EXPECT_EQ(verdict(limits, kMac), Admission::kServerFull) << "the cap holds for this machine too";

  limits.release(mac.front());
  EXPECT_EQ(verdict(limits, lan(100, 9)), Admission::kServerFull) << "a reserved slot never goes to the LAN";
  EXPECT_EQ(verdict(limits, kMac), Admission::kAdmitted);
}

TEST(ConnectionLimits, ThisMachineMayTakeEverySlot) {
  ConnectionLimits limits;
  fill(limits, kMac, kMaxClients, false);
  EXPECT_EQ(verdict(limits, kMac), Admission::kServerFull);
  EXPECT_EQ(verdict(limits, lan(2)), Admission::kServerFull) << "this machine's connections are never displaced";
}

// The fault this mends: four addresses of one /24 with 32 idle sockets each took all 112 LAN slots.
TEST(ConnectionLimits, OneNetworkBlockHoldsAtMostItsShare) {
  ConnectionLimits limits;
  std::vector<Id> first;
  for (int host = 2; host < 4; ++host) {
    for (Id id : fill(limits, lan(host), kMaxPerAddress)) first.push_back(id);
  }
  for (int host = 4; host < 6; ++host) {
    for (std::size_t i = 0; i < kMaxPerAddress; ++i) limits.admit(lan(host));  // displacing nothing
  }
  EXPECT_EQ(limits.open(), kMaxPerBlock);
  EXPECT_EQ(verdict(limits, lan(200)), Admission::kBlockFull) << "a fresh address of the same /24";
  fill(limits, lan(2, 1), kMaxPerAddress);
  EXPECT_EQ(verdict(limits, lan(3, 1)), Admission::kAdmitted) << "another /24 still gets in";
  EXPECT_EQ(verdict(limits, kMac), Admission::kAdmitted);

  limits.release(first.back());
  {
    SCOPED_TRACE("a released slot is the block's again");
    fill(limits, lan(200), 1);
  }
  EXPECT_EQ(verdict(limits, lan(201)), Admission::kBlockFull);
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
  std::vector<Id> phones;
  for (std::size_t i = 0; i < lan_sessions; ++i) {
    const Id phone = fill(limits, lan(static_cast<int>(i % 8) + 2, static_cast<int>(i % 4)), 1, false).at(0);
    ASSERT_TRUE(limits.begin_session(phone)) << i;
    phones.push_back(phone);
  }
  const Id late = fill(limits, lan(2, 5), 1).at(0);
  EXPECT_FALSE(limits.begin_session(late)) << "the LAN's sessions are all taken";
  const std::vector<Id> mac = fill(limits, kMac, kLoopbackSessionReserve + 1);
  for (std::size_t i = 0; i < kLoopbackSessionReserve; ++i) ASSERT_TRUE(limits.begin_session(mac[i])) << i;
  EXPECT_FALSE(limits.begin_session(mac.back())) << "one session more than the share";
  EXPECT_EQ(limits.sessions(), kMaxSessions);

  // The remaining slots still take plain requests, from the LAN as well.
  fill(limits, lan(3, 5), kMaxClients - kLoopbackReserve - lan_sessions - 1);
  limits.release(mac.front());
  EXPECT_FALSE(limits.begin_session(late)) << "a session of this machine's share stays its own";
  EXPECT_TRUE(limits.begin_session(mac.back()));
  limits.release(phones.front());
  EXPECT_TRUE(limits.begin_session(late)) << "an ended LAN session gives its share back";
}

// What a newcomer finds when a limit is full: the slot of the oldest unproven connection within
// that limit, or the refusal when there is none.
TEST(ConnectionLimits, ANewcomerDisplacesTheOldestUnprovenConnectionOfAFullLimit) {
  enum class State { kUnproven, kProven, kSession };
  struct Group {
    Peer peer;
    std::size_t count;
    State state;
  };
  struct Case {
    std::vector<Group> held;  // admitted in this order
    Peer newcomer;
    Admission verdict;
    int displaced_group;  // the group whose oldest is displaced, -1 for none
    Admission displaced_for;
    const char* why;
  };
  const auto u = State::kUnproven;
  const auto p = State::kProven;
  const auto s = State::kSession;
  const Case cases[] = {
      {{{lan(2), 32, u}, {lan(3), 32, u}}, lan(4), Admission::kAdmitted, 0, Admission::kBlockFull,
       "a block full of strangers: its oldest"},
      {{{lan(2), 32, p}, {lan(3), 16, u}, {lan(4), 16, u}}, lan(5), Admission::kAdmitted, 1, Admission::kBlockFull,
       "the oldest unproven one, not the oldest"},
      {{{lan(2, 1), 8, u}, {lan(2), 32, u}, {lan(3), 32, u}}, lan(4), Admission::kAdmitted, 1, Admission::kBlockFull,
       "the full block's own oldest, not an older one of another block"},
      {{{lan(2), 32, u}, {lan(3), 32, u}}, lan(2), Admission::kAddressFull, -1, Admission::kAdmitted,
       "an address's own share is never made room in"},
      {{{lan(2), 32, p}, {lan(3), 32, s}}, lan(4), Admission::kBlockFull, -1, Admission::kAdmitted,
       "a block of proven connections and sessions"},
      {{{lan(2, 1), 32, u}, {lan(2), 32, p}, {lan(3), 32, p}}, lan(4), Admission::kBlockFull, -1, Admission::kAdmitted,
       "an unproven one of another block would not free this one"},
      {{{lan(2), 32, u}, {lan(3), 32, u}, {lan(2, 1), 32, p}, {lan(3, 1), 16, p}}, lan(4, 1), Admission::kAdmitted, 0,
       Admission::kServerFull, "the LAN's share full, the newcomer's block not: the LAN's oldest"},
      {{{lan(2), 32, p}, {lan(3), 32, p}, {lan(2, 1), 32, p}, {lan(3, 1), 16, p}}, lan(4, 2),
       Admission::kServerFull, -1, Admission::kAdmitted, "the LAN's share full of proven connections"},
      {{{kMac, 100, u}, {lan(2), 28, u}}, lan(3, 1), Admission::kAdmitted, 1, Admission::kServerFull,
       "every slot taken, this machine beyond its reserve: a LAN one makes room"},
      {{{kMac, 100, u}, {lan(2), 28, u}}, kMac, Admission::kServerFull, -1, Admission::kAdmitted,
       "this machine displaces nobody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ConnectionLimits limits;
    std::vector<Id> oldest;
    for (const Group& g : c.held) {
      const std::vector<Id> ids = fill(limits, g.peer, g.count, g.state != State::kUnproven);
      if (g.state == State::kSession) {
        for (Id id : ids) ASSERT_TRUE(limits.begin_session(id));
      }
      oldest.push_back(ids.front());
    }
    const std::size_t open = limits.open();
    const ConnectionLimits::Admitted a = limits.admit(c.newcomer);
    EXPECT_EQ(a.verdict, c.verdict);
    EXPECT_EQ(a.displaced, c.displaced_group < 0 ? 0 : oldest[static_cast<std::size_t>(c.displaced_group)]);
    EXPECT_EQ(a.displaced_for, c.displaced_for);
    EXPECT_EQ(limits.open(), open + (a.verdict == Admission::kAdmitted && a.displaced == 0 ? 1 : 0))
        << "a displacement frees the slot it fills";
    if (a.displaced != 0) {
      EXPECT_FALSE(limits.holds(a.displaced));
    }
  }
}

// A displaced connection has no slot left: it can neither prove itself nor become a session,
// its late release gives nothing back twice, and its address has the slot back.
TEST(ConnectionLimits, ADisplacedConnectionHoldsNothing) {
  ConnectionLimits limits;
  const std::vector<Id> strangers = fill(limits, lan(2), kMaxPerAddress, false);
  fill(limits, lan(3), kMaxPerAddress, false);
  const ConnectionLimits::Admitted phone = limits.admit(lan(4));
  ASSERT_EQ(phone.verdict, Admission::kAdmitted);
  ASSERT_EQ(phone.displaced, strangers.front());
  EXPECT_TRUE(limits.prove(phone.id));

  EXPECT_FALSE(limits.prove(phone.displaced));
  EXPECT_FALSE(limits.begin_session(phone.displaced));
  limits.release(phone.displaced);
  EXPECT_EQ(limits.open(), kMaxPerBlock) << "released once, when displaced";
  EXPECT_EQ(limits.sessions(), 0u);

  const ConnectionLimits::Admitted again = limits.admit(lan(2));
  EXPECT_EQ(again.verdict, Admission::kAdmitted) << "the address's share has the slot back";
  EXPECT_EQ(again.displaced, strangers[1]) << "and, the block being full, takes the next oldest";
  EXPECT_TRUE(limits.begin_session(phone.id)) << "the phone's slot is still its own";
}

}  // namespace
