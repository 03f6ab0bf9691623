// The socket calls on Windows: Winsock errors read into statuses; the waits of blocking calls made
// here on non-blocking sockets (see winsock.h). Windows raises no SIGPIPE.
#include "platform/socket.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>

#include "platform/socket_wait.h"
#include "platform/windows/winsock.h"

namespace corvalink {

namespace {

using Clock = std::chrono::steady_clock;

// A blocking call waits in slices this long, trying again after each: a shutdown from another
// thread then ends it within a slice (a wait alone does not notice it on Windows).
constexpr int kBlockingSliceMs = 100;

IoStatus status_of_error(int err) {
  if (err == WSAEWOULDBLOCK || err == WSAEINPROGRESS) return IoStatus::kWouldBlock;
  if (err == WSAECONNRESET || err == WSAECONNABORTED || err == WSAENETRESET) return IoStatus::kReset;
  return IoStatus::kFailed;
}

int clamp_len(std::size_t len) { return static_cast<int>(std::min<std::size_t>(len, 1 << 30)); }

IoResult recv_once(int fd, char* buf, std::size_t len) {
  const int n = ::recv(win::to_socket(fd), buf, clamp_len(len), 0);
  if (n > 0) return {IoStatus::kData, static_cast<std::size_t>(n)};
  if (n == 0) return {IoStatus::kClosed, 0};
  const int err = WSAGetLastError();
  // A datagram longer than the buffer: its first bytes are in, the rest is gone, as on POSIX.
  if (err == WSAEMSGSIZE) return {IoStatus::kData, len};
  return {status_of_error(err), 0};
}

IoResult recv_from_once(int fd, char* buf, std::size_t len, sockaddr_in& from) {
  int from_len = sizeof from;
  const int n = ::recvfrom(win::to_socket(fd), buf, clamp_len(len), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
  if (n >= 0) return {IoStatus::kData, static_cast<std::size_t>(n)};
  const int err = WSAGetLastError();
  if (err == WSAEMSGSIZE) return {IoStatus::kData, len};  // cut, as on POSIX
  return {status_of_error(err), 0};
}

IoResult send_once(int fd, std::string_view data) {
  const int n = ::send(win::to_socket(fd), data.data(), clamp_len(data.size()), 0);
  if (n > 0) return {IoStatus::kData, static_cast<std::size_t>(n)};
  if (n == 0) return {IoStatus::kFailed, 0};
  return {status_of_error(WSAGetLastError()), 0};
}

// Repeats `once` while it would block, waiting for `ready` in slices, until the socket's
// time-out `option` (none: for ever) has passed: then kFailed, as a timed-out blocking call.
template <typename Once, typename Wait>
IoResult blocking(int fd, int option, Once once, Wait ready) {
  const int timeout_ms = win::socket_timeout_ms(fd, option);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    const IoResult got = once();
    if (got.status != IoStatus::kWouldBlock) return got;
    int slice = kBlockingSliceMs;
    if (timeout_ms > 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return {IoStatus::kFailed, 0};
      slice = static_cast<int>(std::min<long long>(left, slice));
    }
    if (ready(fd, slice) != Ready::kFailed) continue;
    const IoResult again = once();  // the call itself tells what went wrong
    return again.status == IoStatus::kWouldBlock ? IoResult{IoStatus::kFailed, 0} : again;
  }
}

}  // namespace

void close_socket(int fd) {
  if (fd >= 0) ::closesocket(win::to_socket(fd));
}

std::string last_socket_error() {
  const int err = WSAGetLastError();
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 static_cast<DWORD>(err), 0, text, sizeof text, nullptr);
  std::string out(text, n);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
  return out.empty() ? "Winsock error " + std::to_string(err) : out;
}

void shutdown_send(int fd) { ::shutdown(win::to_socket(fd), SD_SEND); }

void shutdown_both(int fd) { ::shutdown(win::to_socket(fd), SD_BOTH); }

void set_no_delay(int fd) {
  const BOOL on = TRUE;
  setsockopt(win::to_socket(fd), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

void set_no_sigpipe(int) {}

IoResult recv_some(int fd, char* buf, std::size_t len) {
  return blocking(fd, SO_RCVTIMEO, [&] { return recv_once(fd, buf, len); }, wait_readable);
}

IoResult recv_nowait(int fd, char* buf, std::size_t len) { return recv_once(fd, buf, len); }

IoResult recv_datagram(int fd, char* buf, std::size_t len, sockaddr_in& from) {
  return blocking(fd, SO_RCVTIMEO, [&] { return recv_from_once(fd, buf, len, from); }, wait_readable);
}

IoResult send_some(int fd, std::string_view data) {
  return blocking(fd, SO_SNDTIMEO, [&] { return send_once(fd, data); }, wait_writable);
}

IoResult send_nowait(int fd, std::string_view data) { return send_once(fd, data); }

ssize_t send_nosignal(int fd, const void* data, std::size_t len) {
  const IoResult sent = send_some(fd, std::string_view(static_cast<const char*>(data), len));
  return sent.status == IoStatus::kData ? static_cast<ssize_t>(sent.count) : -1;
}

void send_datagram(int fd, const sockaddr_in& to, std::string_view datagram) {
  ::sendto(win::to_socket(fd), datagram.data(), clamp_len(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
}

void set_recv_timeout(int fd, int recv_ms) {
  const DWORD ms = static_cast<DWORD>(recv_ms);
  setsockopt(win::to_socket(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

void set_socket_timeouts(int fd, int recv_ms, int send_ms) {
  set_recv_timeout(fd, recv_ms);
  const DWORD ms = static_cast<DWORD>(send_ms);
  setsockopt(win::to_socket(fd), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

}  // namespace corvalink
