// WSASend with two buffers on a non-blocking socket, advanced past whatever each partial write
// took, waiting for room within the socket's send time-out and the deadline.
#include "platform/send_parts.h"

#include <winsock2.h>

#include <algorithm>

#include "platform/socket_wait.h"
#include "platform/windows/winsock.h"

namespace corvalink {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// False at the deadline, after a pause of the socket's send time-out (when it has one), or when
// the peer is gone.
bool wait_for_room(int fd, Clock::time_point deadline, int pause_ms) {
  milliseconds wait = std::chrono::ceil<milliseconds>(deadline - Clock::now());
  if (wait.count() <= 0) return false;
  if (pause_ms > 0) wait = std::min(wait, milliseconds(pause_ms));
  return wait_writable(fd, static_cast<int>(wait.count())) == Ready::kYes;
}

}  // namespace

bool send_both(int fd, std::string_view first, std::string_view second, Clock::time_point deadline) {
  WSABUF parts[2] = {{static_cast<ULONG>(first.size()), const_cast<char*>(first.data())},
                     {static_cast<ULONG>(second.size()), const_cast<char*>(second.data())}};
  WSABUF* next = parts;
  DWORD left = 2;
  int pause_ms = -1;  // asked only once a write would block: most answers go in one call
  while (true) {
    while (left > 0 && next->len == 0) {
      ++next;
      --left;
    }
    if (left == 0) return true;
    DWORD sent = 0;
    if (WSASend(win::to_socket(fd), next, left, &sent, 0, nullptr, nullptr) != 0) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
      if (pause_ms < 0) pause_ms = win::socket_timeout_ms(fd, SO_SNDTIMEO);
      if (!wait_for_room(fd, deadline, pause_ms)) return false;
      continue;
    }
    for (WSABUF* b = next; sent > 0; ++b) {
      const DWORD taken = std::min<DWORD>(sent, b->len);
      b->buf += taken;
      b->len -= taken;
      sent -= taken;
    }
  }
}

}  // namespace corvalink
