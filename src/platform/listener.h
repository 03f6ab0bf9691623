// Opening sockets: the one place where a listening TCP socket, a receiving or sending UDP socket
// and an outgoing connection are set up, so that the address reuse, close-on-exec and port
// read-back rules are written once.
#pragma once

#include "platform/socket.h"

namespace corvalink {

struct BoundSocket {
  int fd = -1;    // -1 when the socket could not be created, bound or put into listening state
  int port = 0;   // the port bound, read back: the system's choice when 0 was asked for
};

// A TCP socket listening on `host` (dotted IPv4; nullptr or "" for every interface) and `port`,
// with SO_REUSEADDR set.
BoundSocket open_tcp_listener(const char* host, int port, int backlog);

// A UDP socket bound to `host` and `port`, with a receive time-out in milliseconds (0: none).
// With `reuse_address` false a port already bound is refused, as a test holding it expects.
BoundSocket open_udp_receiver(const char* host, int port, int recv_timeout_ms, bool reuse_address = true);

// Whether several threads may wait in accept_connection on one listener at once: the system
// wakes one of them per connection, a receive time-out set on the listener (see
// set_listener_options) ends a wait, and shutting the listener down ends every wait. Linux does
// all three. macOS and the BSDs wake every waiter and never time accept out; on Windows accept
// does not block at all (its sockets are non-blocking): there, one thread accepts.
#if defined(__linux__)
inline constexpr bool kSharedBlockingAccept = true;
#else
inline constexpr bool kSharedBlockingAccept = false;
#endif

// What an accept gave, and when nothing was taken, why.
enum class AcceptStatus {
  kTaken,
  kTimedOut,          // the listener's receive time-out passed with nobody connecting
  kRetry,             // a connection that failed before it was taken, an interrupted call
  kOutOfDescriptors,  // worth a pause before the next try
  kClosed,            // the listener is shut down or closed: no accept will succeed again
};

// One connection taken from a listening socket, close-on-exec, with who is on the other end (as
// accept filled it in: no further call).
struct Accepted {
  int fd = -1;  // -1 unless kTaken
  Peer peer;
  AcceptStatus status = AcceptStatus::kRetry;
};
Accepted accept_connection(int listen_fd);

// The options every connection of a server needs: receive and send time-outs of `timeout_ms`,
// TCP_NODELAY, no SIGPIPE. Where the system copies an option from the listener to each accepted
// socket it is set once here; set_connection_options sets the rest on each connection. On Linux
// the listener's receive time-out is also the longest a wait in accept_connection lasts.
void set_listener_options(int listen_fd, int timeout_ms);
void set_connection_options(int fd, int timeout_ms);

// A UDP socket for sending only (close-on-exec); -1 when none could be made.
int open_udp_sender();

// A TCP connection to `to`, made with the socket's time-outs set to `io_timeout_ms` (0: none),
// TCP_NODELAY on and no SIGPIPE; -1 when it could not be made.
int connect_tcp(const sockaddr_in& to, int io_timeout_ms);

}  // namespace corvalink
