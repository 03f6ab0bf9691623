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

// One connection taken from a listening socket, close-on-exec, with who is on the other end.
struct Accepted {
  int fd = -1;                      // -1 when nothing was taken (the listener shut, an error)
  Peer peer;
  bool out_of_descriptors = false;  // why nothing was taken: worth a pause before the next try
};
Accepted accept_connection(int listen_fd);

// A UDP socket for sending only (close-on-exec); -1 when none could be made.
int open_udp_sender();

// A TCP connection to `to`, made with the socket's time-outs set to `io_timeout_ms` (0: none),
// TCP_NODELAY on and no SIGPIPE; -1 when it could not be made.
int connect_tcp(const sockaddr_in& to, int io_timeout_ms);

}  // namespace corvalink
