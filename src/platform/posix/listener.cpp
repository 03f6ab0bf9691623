// socket, setsockopt, bind, listen, accept and connect, with close-on-exec set at creation.
#include "platform/listener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace corvalink {

namespace {

// macOS has neither SOCK_CLOEXEC nor accept4: there the flag follows the call, and a child
// started in between may inherit the socket for its life, as with the wake pipe.
#ifdef SOCK_CLOEXEC
int open_socket(int type) { return ::socket(AF_INET, type | SOCK_CLOEXEC, 0); }
int accept_socket(int listen_fd, sockaddr* addr, socklen_t* len) { return ::accept4(listen_fd, addr, len, SOCK_CLOEXEC); }
#else
int close_on_exec(int fd) {
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}
int open_socket(int type) { return close_on_exec(::socket(AF_INET, type, 0)); }
int accept_socket(int listen_fd, sockaddr* addr, socklen_t* len) { return close_on_exec(::accept(listen_fd, addr, len)); }
#endif

// What an accepted socket keeps of its listener's options. Linux copies the whole socket, its
// time-outs and TCP_NODELAY included. macOS copies the socket-level flags (SO_NOSIGPIPE among
// them) and TCP_NODELAY, but not the time-outs, which each connection must be given.
#if defined(__linux__)
constexpr bool kAcceptedSocketsKeepTimeouts = true;
#else
constexpr bool kAcceptedSocketsKeepTimeouts = false;
#endif
constexpr bool kAcceptedSocketsKeepNoDelay = true;

AcceptStatus status_of_accept_error(int err) {
  switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return AcceptStatus::kTimedOut;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return AcceptStatus::kOutOfDescriptors;
    case EINVAL:
    case EBADF:
    case ENOTSOCK:
      return AcceptStatus::kClosed;
    default:
      return AcceptStatus::kRetry;  // EINTR, ECONNABORTED and the network errors Linux passes on
  }
}

BoundSocket bind_socket(int type, const char* host, int port, bool reuse_address) {
  int fd = open_socket(type);
  if (fd < 0) return {};
  int one = 1;
  if (reuse_address) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr = ipv4_address(host ? host : "", port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return {};
  }
  socklen_t len = sizeof addr;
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

Accepted accept_connection(int listen_fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  Accepted out;
  out.fd = accept_socket(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
  if (out.fd >= 0) {
    out.peer = peer_from(addr);
    out.status = AcceptStatus::kTaken;
    return out;
  }
  out.status = status_of_accept_error(errno);
  return out;
}

void set_listener_options(int listen_fd, int timeout_ms) {
  if (kAcceptedSocketsKeepTimeouts) set_socket_timeouts(listen_fd, timeout_ms, timeout_ms);
  if (kAcceptedSocketsKeepNoDelay) set_no_delay(listen_fd);
  set_no_sigpipe(listen_fd);
}

void set_connection_options(int fd, int timeout_ms) {
  if (!kAcceptedSocketsKeepTimeouts) set_socket_timeouts(fd, timeout_ms, timeout_ms);
  if (!kAcceptedSocketsKeepNoDelay) set_no_delay(fd);
}

int open_udp_sender() { return open_socket(SOCK_DGRAM); }

int connect_tcp(const sockaddr_in& to, int io_timeout_ms) {
  const int fd = open_socket(SOCK_STREAM);
  if (fd < 0) return -1;
  set_no_delay(fd);
  set_no_sigpipe(fd);
  set_socket_timeouts(fd, io_timeout_ms, io_timeout_ms);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace corvalink
