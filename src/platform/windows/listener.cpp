// socket, bind, listen, accept and connect with Winsock. Listeners take their port exclusively
// (SO_EXCLUSIVEADDRUSE): SO_REUSEADDR on Windows would let a second program bind the same port.
#include "platform/listener.h"

#include <ws2tcpip.h>

#include "platform/socket_wait.h"
#include "platform/windows/winsock.h"

namespace corvalink {

namespace {

// accept() waits no longer than this, so that the accept loop sees a stop request in time:
// shutting a listener down does not wake a wait on Windows.
constexpr int kAcceptWaitMs = 200;

BoundSocket bind_socket(int type, const char* host, int port) {
  if (!win::start_winsock()) return {};
  const int fd = win::adopt_socket(::socket(AF_INET, type, 0), type == SOCK_DGRAM);
  if (fd < 0) return {};
  const SOCKET s = win::to_socket(fd);
  const BOOL on = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in addr = ipv4_address(host ? host : "", port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close_socket(fd);
    return {};
  }
  int len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  return {fd, ntohs(addr.sin_port)};
}

}  // namespace

BoundSocket open_tcp_listener(const char* host, int port, int backlog) {
  BoundSocket s = bind_socket(SOCK_STREAM, host, port);
  if (s.fd >= 0 && ::listen(win::to_socket(s.fd), backlog) != 0) {
    close_socket(s.fd);
    return {};
  }
  return s;
}

// The address is never shared on Windows, whatever `reuse_address` asks: a second receiver on
// the same port would take datagrams meant for this one.
BoundSocket open_udp_receiver(const char* host, int port, int recv_timeout_ms, bool) {
  BoundSocket s = bind_socket(SOCK_DGRAM, host, port);
  if (s.fd >= 0 && recv_timeout_ms > 0) set_recv_timeout(s.fd, recv_timeout_ms);
  return s;
}

Accepted accept_connection(int listen_fd) {
  Accepted out;
  switch (wait_readable(listen_fd, kAcceptWaitMs)) {
    case Ready::kYes: break;
    case Ready::kTimedOut: out.status = AcceptStatus::kTimedOut; return out;
    case Ready::kFailed: out.status = AcceptStatus::kClosed; return out;
  }
  sockaddr_storage addr{};
  int len = sizeof addr;
  const SOCKET s = ::accept(win::to_socket(listen_fd), reinterpret_cast<sockaddr*>(&addr), &len);
  if (s == INVALID_SOCKET) {
    const int err = WSAGetLastError();
    if (err == WSAEMFILE || err == WSAENOBUFS) out.status = AcceptStatus::kOutOfDescriptors;
    if (err == WSAEINVAL || err == WSAENOTSOCK) out.status = AcceptStatus::kClosed;
    return out;
  }
  out.fd = win::adopt_socket(s, false);
  if (out.fd < 0) return out;
  out.peer = peer_from(addr);
  out.status = AcceptStatus::kTaken;
  return out;
}

// Winsock gives an accepted socket its listener's properties, but its documentation does not
// say which options those are, and the time-outs here are read back from each socket by the
// waits of socket_calls.cpp: every option is set on each connection.
void set_listener_options(int, int) {}

void set_connection_options(int fd, int timeout_ms) {
  set_socket_timeouts(fd, timeout_ms, timeout_ms);
  set_no_delay(fd);
}

int open_udp_sender() {
  if (!win::start_winsock()) return -1;
  return win::adopt_socket(::socket(AF_INET, SOCK_DGRAM, 0), true);
}

int connect_tcp(const sockaddr_in& to, int io_timeout_ms) {
  if (!win::start_winsock()) return -1;
  const int fd = win::adopt_socket(::socket(AF_INET, SOCK_STREAM, 0), false);
  if (fd < 0) return -1;
  const SOCKET s = win::to_socket(fd);
  set_no_delay(fd);
  set_socket_timeouts(fd, io_timeout_ms, io_timeout_ms);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
    close_socket(fd);
    return -1;
  }
  // select, not WSAPoll: older Windows 10 builds never report a refused connection to WSAPoll.
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  timeval limit{io_timeout_ms / 1000, (io_timeout_ms % 1000) * 1000};
  int err = 0;
  int len = sizeof err;
  if (::select(0, nullptr, &writable, &failed, io_timeout_ms > 0 ? &limit : nullptr) != 1 || !FD_ISSET(s, &writable) ||
      getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0 || err != 0) {
    close_socket(fd);
    return -1;
  }
  return fd;
}

}  // namespace corvalink
