// socket, setsockopt, bind, (listen) and getsockname, for both kinds of bound socket.
#include "platform/listener.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>


#include "platform/socket.h"

namespace corvalink {

namespace {

// Both open functions start in bind_socket, then add what their kind needs: listen for TCP, a
// receive time-out for UDP. When creating, binding or listening fails, they return a default
// BoundSocket, whose fd is -1, with no descriptor left open. On success the caller owns fd.
BoundSocket bind_socket(int type, const char* host, int port, bool reuse_address) {
  int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  int one = 1;
  // Has to precede bind, which is where an address conflict is decided.
  if (reuse_address) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = ipv4_address(host ? host : "", port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  socklen_t len = sizeof addr;
  // Overwrites addr with the bound address: for port 0 it now holds the system's pick.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return {fd, ntohs(addr.sin_port)};
}

}  // namespace

BoundSocket open_tcp_listener(const char* host, int port, int backlog) {
  BoundSocket s = bind_socket(SOCK_STREAM, host, port, true);
  if (s.fd >= 0 && ::listen(s.fd, backlog) != 0) {
    ::close(s.fd);
    return {};
  }
  return s;
}

BoundSocket open_udp_receiver(const char* host, int port, int recv_timeout_ms, bool reuse_address) {
  BoundSocket s = bind_socket(SOCK_DGRAM, host, port, reuse_address);
  if (s.fd >= 0 && recv_timeout_ms > 0) set_recv_timeout(s.fd, recv_timeout_ms);
  return s;
}

}  // namespace corvalink
