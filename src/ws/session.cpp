// WebSocket 101 answer and read loop: bytes in, frames decoded by WsFrameReader, events acted on.
#include "ws/session.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/socket.h"
#include "ws/idle_timer.h"

namespace corvalink {

namespace {

// Bytes asked of one recv. The buffer never holds more than one allowed frame plus this.
constexpr std::size_t kWsReadChunk = 16384;

// After the close frame: no more writes (FIN after the frame), then read and drop what the
// client still sends until it closes too or the linger time is over.
void linger_before_close(int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWsCloseLingerMs);
  char sink[kWsReadChunk];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return;
    if (::recv(fd, sink, sizeof sink, 0) <= 0) return;
  }
}

enum class ReadStatus { kData, kQuiet, kGone };

// Appends what arrives within `wait_ms` to `buffer`. kData may have added nothing (a signal woke
// the wait): the caller asks again with the wait left.
ReadStatus read_some(int fd, std::string& buffer, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, wait_ms);
  if (ready == 0) return ReadStatus::kQuiet;
  if (ready < 0) return errno == EINTR ? ReadStatus::kData : ReadStatus::kGone;
  const std::size_t had = buffer.size();
  buffer.resize(had + kWsReadChunk);
  const ssize_t n = ::recv(fd, buffer.data() + had, kWsReadChunk, MSG_DONTWAIT);
  buffer.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  if (n > 0) return ReadStatus::kData;
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return ReadStatus::kData;
  return ReadStatus::kGone;
}

}  // namespace

void run_ws_session(int fd, const std::string& key, WsHub& hub, const WsTextHandler& on_text) {
  // The 101 goes out before the client joins the hub, so no broadcast frame can precede it.
  const std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
      WsHub::accept_key(key) + "\r\n\r\n";
  send_all(fd, answer);

  std::shared_ptr<WsClient> client = hub.add(fd);
  WsFrameReader reader;
  WsIdleTimer idle;
  std::string buffer;
  std::size_t start = 0;  // bytes of `buffer` already decoded
  bool closing = false;
  while (client->alive) {
    std::size_t consumed = 0;
    WsEvent event = reader.next(std::string_view(buffer).substr(start), consumed);
    start += consumed;
    if (event.kind == WsEvent::Kind::kNeedMore) {
      buffer.erase(0, start);
      start = 0;
      const ReadStatus status = read_some(fd, buffer, idle.wait_ms());
      if (status == ReadStatus::kGone) break;
      if (status == ReadStatus::kQuiet && idle.expired()) {
        const std::string bye = WsHub::encode_frame(ws_close_payload(kWsCloseGoingAway), kWsOpClose);
        closing = WsHub::send_last(client, bye, kWsWriteWaitMs);
        break;
      }
      continue;
    }
    idle.heard();
    if (event.kind == WsEvent::Kind::kText) {
      on_text(client, event.payload);
    } else if (event.kind == WsEvent::Kind::kPing) {
      WsHub::send_within(client, WsHub::encode_frame(event.payload, kWsOpPong), kWsWriteWaitMs);
    } else if (event.kind == WsEvent::Kind::kClose) {
      closing = WsHub::send_last(client, WsHub::encode_frame(event.payload, kWsOpClose), kWsWriteWaitMs);
      break;
    }
  }
  hub.remove(client);
  if (closing) linger_before_close(fd);
}

}  // namespace corvalink
