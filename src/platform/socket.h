// Socket calls whose spelling differs between operating systems (closing, broken-pipe
// suppression, error codes), and the small socket helpers every layer shares. A socket is an int
// everywhere; -1 stands for none.
#pragma once

#include <sys/types.h>

#include "platform/inet.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace corvalink {

void close_socket(int fd);
// What the last failed socket call on this thread said, for a message to the user.
std::string last_socket_error();
// No more sends: the peer reads the end of the stream after what is already queued.
void shutdown_send(int fd);
// Both ways: wakes any thread blocked on the socket, which then sees it closed.
void shutdown_both(int fd);
// Small writes leave at once instead of waiting to be merged (TCP_NODELAY).
void set_no_delay(int fd);

// Turns off SIGPIPE for this socket where the platform has a per-socket switch (macOS);
// elsewhere sends pass a flag instead.
void set_no_sigpipe(int fd);

// One send() that never raises SIGPIPE; returns what send() returns.
ssize_t send_nosignal(int fd, const void* data, std::size_t len);

// What one receive or non-blocking send did. An interrupted call is repeated inside, so it never
// shows here.
enum class IoStatus {
  kData,        // `count` bytes moved
  kWouldBlock,  // nothing now: no bytes waiting, no room to write
  kClosed,      // the peer ended the stream (receive only)
  kReset,       // the peer reset the connection
  kFailed,      // any other error, a receive time-out among them
};
struct IoResult {
  IoStatus status = IoStatus::kFailed;
  std::size_t count = 0;
};

// One receive that waits as the socket is set to (its receive time-out, if any).
IoResult recv_some(int fd, char* buf, std::size_t len);
// One receive that never waits.
IoResult recv_nowait(int fd, char* buf, std::size_t len);
// One send that waits for room as the socket is set to (its send time-out, if any), never raising
// SIGPIPE.
IoResult send_some(int fd, std::string_view data);
// One send that never waits (nor raises SIGPIPE): whatever the socket buffer takes now.
IoResult send_nowait(int fd, std::string_view data);
// One datagram received, waiting as the socket is set, with the IPv4 address it came from.
IoResult recv_datagram(int fd, char* buf, std::size_t len, sockaddr_in& from);
// One datagram to `to`, without waiting; whether it arrived is never known, so nothing is returned.
void send_datagram(int fd, const sockaddr_in& to, std::string_view datagram);

// Sends until all bytes are out or a send returns 0 or less (time-out, peer gone). Returns
// true when everything was written.
bool send_all(int fd, std::string_view data);

// Receive and send time-outs in milliseconds; 0 switches the time-out off.
void set_socket_timeouts(int fd, int recv_ms, int send_ms);
void set_recv_timeout(int fd, int recv_ms);

// The IPv4 address of `host` (dotted text) and `port`. Empty or not dotted IPv4: 0.0.0.0, which
// is every interface to bind and this machine to connect.
sockaddr_in ipv4_address(const std::string& host, int port);

// Who is on the other end of a connection.
struct Peer {
  std::string address;  // numeric, as inet_ntop writes it; empty when it cannot be read
  bool loopback = false;  // this machine: IPv4 127.0.0.0/8 or IPv6 ::1
};
// From the address accept() filled in, which spares a getpeername per connection.
Peer peer_from(const sockaddr_storage& addr);

// One receive that gives up at `deadline`, and waits at most `max_wait` for the next bytes even
// before it. kClosed also stands for a receive error: either way nothing more will come.
enum class RecvStatus { kData, kClosed, kTimedOut };
struct Received {
  RecvStatus status = RecvStatus::kClosed;
  std::size_t count = 0;  // bytes received, kData only
};
Received recv_before(int fd, char* buf, std::size_t len, std::chrono::steady_clock::time_point deadline,
                     std::chrono::milliseconds max_wait);

// What has already arrived, up to `limit` bytes, is read and thrown away without waiting;
// returns the byte count.
std::size_t discard_pending(int fd, std::size_t limit);

}  // namespace corvalink
