// Bound sockets: the one place where a listening TCP socket or a receiving UDP socket is set up,
// so that the address reuse, close-on-exec and port read-back rules are written once.
#pragma once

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

}  // namespace corvalink
