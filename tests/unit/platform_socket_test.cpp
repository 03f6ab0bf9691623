// The socket calls of platform/ as every layer above uses them, on loopback: the same test runs
// on Linux and, built for Windows, under Wine. Bytes both ways, what a receive reports when
// nothing is there or the peer has gone, a shutdown from another thread ending a blocked receive,
// the wake that a waiting session sees, datagrams; a server connection's options, and the waits
// in accept that workers share.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <netinet/tcp.h>
#include <sys/time.h>
#endif

#include <chrono>
#include <future>
#include <string>

#include "platform/listener.h"
#include "platform/socket.h"
#include "platform/socket_wait.h"
#include "platform/wake_pipe.h"

namespace {

using namespace corvalink;
using namespace std::chrono_literals;

constexpr const char* kLoopback = "127.0.0.1";
constexpr int kWaitMs = 5000;  // far beyond any loopback delivery; reached only when something is broken

// A connected pair on loopback: the client's end and the server's accepted end.
struct Pair {
  int listener = -1;
  int client = -1;
  Accepted server;

  Pair() {
    const BoundSocket bound = open_tcp_listener(kLoopback, 0, 4);
    listener = bound.fd;
    if (listener < 0) return;
    client = connect_tcp(ipv4_address(kLoopback, bound.port), kWaitMs);
    if (wait_readable(listener, kWaitMs) == Ready::kYes) server = accept_connection(listener);
  }
  ~Pair() {
    close_socket(client);
    close_socket(server.fd);
    close_socket(listener);
  }
};

TEST(PlatformSockets, BytesBothWaysAndWhatAnEmptyOrEndedStreamReports) {
  Pair p;
  ASSERT_GE(p.server.fd, 0);
  ASSERT_GE(p.client, 0);
  EXPECT_TRUE(p.server.peer.loopback);
  EXPECT_EQ(p.server.peer.address, kLoopback);

  char buf[64];
  EXPECT_EQ(recv_nowait(p.server.fd, buf, sizeof buf).status, IoStatus::kWouldBlock);

  // A stream may hand over even four bytes in pieces: each side reads until all have come.
  ASSERT_TRUE(send_all(p.client, "ping"));
  std::string ping;
  while (ping.size() < 4) {
    const Received got = recv_before(p.server.fd, buf, sizeof buf, std::chrono::steady_clock::now() + 5s, 5s);
    ASSERT_EQ(got.status, RecvStatus::kData);
    ping.append(buf, got.count);
  }
  EXPECT_EQ(ping, "ping");

  const IoResult sent = send_nowait(p.server.fd, "pong");
  ASSERT_EQ(sent.status, IoStatus::kData);
  EXPECT_EQ(sent.count, 4u);
  std::string pong;
  while (pong.size() < 4) {
    ASSERT_EQ(wait_readable(p.client, kWaitMs), Ready::kYes);
    const IoResult back = recv_some(p.client, buf, sizeof buf);
    ASSERT_EQ(back.status, IoStatus::kData);
    pong.append(buf, back.count);
  }
  EXPECT_EQ(pong, "pong");

  shutdown_send(p.client);
  ASSERT_EQ(wait_readable(p.server.fd, kWaitMs), Ready::kYes);
  EXPECT_EQ(recv_some(p.server.fd, buf, sizeof buf).status, IoStatus::kClosed);
}

#ifdef _WIN32
int timeout_ms(int fd, int option) {
  DWORD ms = 0;
  int len = sizeof ms;
  getsockopt(static_cast<SOCKET>(static_cast<unsigned>(fd)), SOL_SOCKET, option, reinterpret_cast<char*>(&ms), &len);
  return static_cast<int>(ms);
}
bool no_delay(int fd) {
  BOOL on = FALSE;
  int len = sizeof on;
  getsockopt(static_cast<SOCKET>(static_cast<unsigned>(fd)), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), &len);
  return on != FALSE;
}
#else
int timeout_ms(int fd, int option) {
  timeval tv{};
  socklen_t len = sizeof tv;
  getsockopt(fd, SOL_SOCKET, option, &tv, &len);
  return static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}
bool no_delay(int fd) {
  int on = 0;
  socklen_t len = sizeof on;
  getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len);
  return on != 0;
}
#endif

// Whatever the system copies from the listener and whatever is set per connection, the
// connection ends up with every option the server asked for.
TEST(PlatformSockets, AServerConnectionHasItsOptionsWhereverTheyWereSet) {
  constexpr int kTimeoutMs = 1500;
  const BoundSocket bound = open_tcp_listener(kLoopback, 0, 4);
  ASSERT_GE(bound.fd, 0);
  set_listener_options(bound.fd, kTimeoutMs);
  const int client = connect_tcp(ipv4_address(kLoopback, bound.port), kWaitMs);
  ASSERT_EQ(wait_readable(bound.fd, kWaitMs), Ready::kYes);
  const Accepted server = accept_connection(bound.fd);
  ASSERT_EQ(server.status, AcceptStatus::kTaken);
  set_connection_options(server.fd, kTimeoutMs);
  EXPECT_EQ(timeout_ms(server.fd, SO_RCVTIMEO), kTimeoutMs);
  EXPECT_EQ(timeout_ms(server.fd, SO_SNDTIMEO), kTimeoutMs);
  EXPECT_TRUE(no_delay(server.fd));
  close_socket(server.fd);
  close_socket(client);
  close_socket(bound.fd);
}

// What workers that accept for themselves rely on: the listener's receive time-out ends a wait in
// accept, and shutting the listener down ends every wait, for good.
TEST(PlatformSockets, WhereThreadsShareAcceptATimeOutEndsOneWaitAndAShutdownEndsAll) {
  if (!kSharedBlockingAccept) GTEST_SKIP() << "one thread accepts on this system";
  const BoundSocket bound = open_tcp_listener(kLoopback, 0, 4);
  ASSERT_GE(bound.fd, 0);
  set_listener_options(bound.fd, 50);
  EXPECT_EQ(accept_connection(bound.fd).status, AcceptStatus::kTimedOut);

  set_listener_options(bound.fd, 0);  // no time-out: only the shutdown ends these
  auto first = std::async(std::launch::async, [&] { return accept_connection(bound.fd).status; });
  auto second = std::async(std::launch::async, [&] { return accept_connection(bound.fd).status; });
  EXPECT_EQ(first.wait_for(100ms), std::future_status::timeout) << "returned with nobody connecting";
  shutdown_both(bound.fd);
  ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(first.get(), AcceptStatus::kClosed);
  EXPECT_EQ(second.get(), AcceptStatus::kClosed);
  EXPECT_EQ(accept_connection(bound.fd).status, AcceptStatus::kClosed);
  close_socket(bound.fd);
}

TEST(PlatformSockets, ShutdownFromAnotherThreadEndsABlockedReceive) {
  Pair p;
  ASSERT_GE(p.server.fd, 0);
  auto reader = std::async(std::launch::async, [&] {
    char buf[16];
    return recv_some(p.server.fd, buf, sizeof buf).status;  // no time-out set: waits until woken
  });
  EXPECT_EQ(reader.wait_for(100ms), std::future_status::timeout) << "returned with nothing to read";
  shutdown_both(p.server.fd);
  ASSERT_EQ(reader.wait_for(10s), std::future_status::ready);
  EXPECT_NE(reader.get(), IoStatus::kData);
}

TEST(PlatformSockets, AWaitingSessionSeesItsWakeAndItsBytes) {
  Pair p;
  ASSERT_GE(p.server.fd, 0);
  WakePipe wake;
  ASSERT_TRUE(wake.valid());

  SocketEvents quiet = wait_socket(p.server.fd, false, wake.read_fd(), 50);
  EXPECT_TRUE(quiet.timed_out);
  EXPECT_FALSE(quiet.woken || quiet.readable || quiet.failed);

  wake.notify();
  wake.notify();  // many notifies before a drain cost one wake
  const SocketEvents woken = wait_socket(p.server.fd, false, wake.read_fd(), kWaitMs);
  EXPECT_TRUE(woken.woken);
  EXPECT_FALSE(woken.readable);
  wake.drain();
  EXPECT_TRUE(wait_socket(p.server.fd, false, wake.read_fd(), 50).timed_out) << "drained, yet still woken";

  ASSERT_TRUE(send_all(p.client, "x"));
  const SocketEvents readable = wait_socket(p.server.fd, false, wake.read_fd(), kWaitMs);
  EXPECT_TRUE(readable.readable);
  EXPECT_FALSE(readable.woken);

  const SocketEvents writable = wait_socket(p.client, true, -1, kWaitMs);
  EXPECT_FALSE(writable.timed_out) << "an idle connection has room to write";
}

TEST(PlatformSockets, DatagramsArriveWholeAndAReceiverTimesOut) {
  const BoundSocket receiver = open_udp_receiver(kLoopback, 0, 100);
  ASSERT_GE(receiver.fd, 0);
  const int sender = open_udp_sender();
  ASSERT_GE(sender, 0);

  char buf[64];
  EXPECT_EQ(recv_some(receiver.fd, buf, sizeof buf).status, IoStatus::kFailed) << "the receive time-out";

  send_datagram(sender, ipv4_address(kLoopback, receiver.port), "{\"a\":1}");
  const IoResult got = recv_some(receiver.fd, buf, sizeof buf);
  ASSERT_EQ(got.status, IoStatus::kData);
  EXPECT_EQ(std::string(buf, got.count), "{\"a\":1}");

  // A second receiver on a taken port is refused rather than sharing its datagrams.
  const BoundSocket second = open_udp_receiver(kLoopback, receiver.port, 0, false);
  EXPECT_LT(second.fd, 0);
  close_socket(second.fd);
  close_socket(sender);
  close_socket(receiver.fd);
}

}  // namespace
