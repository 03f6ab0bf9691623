// WebSocket 101 answer and read loop: bytes in, frames decoded by WsFrameReader, events acted on.
#include "ws/session.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <string_view>

#include "platform/socket.h"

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

}  // namespace

void run_ws_session(int fd, const std::string& key, WsHub& hub, const WsTextHandler& on_text) {
  // The 101 goes out before the client joins the hub, so no broadcast frame can precede it.
  const std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
      WsHub::accept_key(key) + "\r\n\r\n";
  send_all(fd, answer);

  std::shared_ptr<WsClient> client = hub.add(fd);
  WsFrameReader reader;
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
      const std::size_t had = buffer.size();
      buffer.resize(had + kWsReadChunk);
      const ssize_t n = ::recv(fd, buffer.data() + had, kWsReadChunk, 0);
      if (n <= 0) break;
      buffer.resize(had + static_cast<std::size_t>(n));
      continue;
    }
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
