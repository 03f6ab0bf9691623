// WebSocket 101 answer and read loop: bytes in, frames decoded by WsFrameReader, events acted on.
#include "ws/session.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/socket.h"
#include "platform/socket_wait.h"
#include "ws/idle_timer.h"

namespace corvalink {

namespace {

// Bytes asked of one recv. The buffer never holds more than one allowed frame plus this.
constexpr std::size_t kWsReadChunk = 16384;

// After the close frame: no more writes (FIN after the frame), then read and drop what the
// client still sends until it closes too or the linger time is over.
void linger_before_close(int fd) {
  shutdown_send(fd);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWsCloseLingerMs);
  char sink[kWsReadChunk];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    if (wait_readable(fd, static_cast<int>(left)) != Ready::kYes) return;
    if (recv_nowait(fd, sink, sizeof sink).status != IoStatus::kData) return;
  }
}

enum class WaitStatus { kData, kQuiet, kGone };

// When the wake pipe could not be made, queued frames are looked at this often instead.
constexpr int kWsNoWakePollMs = 50;

// Waits up to `wait_ms` for the client's bytes, for room to write what it has queued, or for a
// wake from a sender; writes what it can and appends what arrived to `buffer`. kData may have
// added nothing (a wake, a signal, room to write): the caller asks again with the wait left.
WaitStatus wait_and_read(WsClient& client, std::string& buffer, int wait_ms) {
  if (client.wake_fd() < 0) wait_ms = std::min(wait_ms, kWsNoWakePollMs);
  const SocketEvents events = wait_socket(client.fd(), client.wants_write(), client.wake_fd(), wait_ms);
  if (events.failed) return WaitStatus::kGone;
  if (events.woken) client.take_wake();
  if (!client.flush()) return WaitStatus::kGone;
  if (events.timed_out) return WaitStatus::kQuiet;
  if (!events.readable) return WaitStatus::kData;
  const std::size_t had = buffer.size();
  buffer.resize(had + kWsReadChunk);
  const IoResult got = recv_nowait(client.fd(), buffer.data() + had, kWsReadChunk);
  buffer.resize(had + got.count);
  if (got.status == IoStatus::kData || got.status == IoStatus::kWouldBlock) return WaitStatus::kData;
  return WaitStatus::kGone;
}

// Queues `frame` as the client's last and writes the queue out within kWsCloseWriteWaitMs;
// true when the close frame went out.
bool close_with(WsClient& client, const std::string& frame) {
  client.close_with(frame);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWsCloseWriteWaitMs);
  while (client.flush()) {
    if (!client.wants_write()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    if (wait_writable(client.fd(), static_cast<int>(left)) == Ready::kFailed) return false;
  }
  return false;
}

std::string close_frame(std::uint16_t code) { return WsHub::encode_frame(ws_close_payload(code), kWsOpClose); }

}  // namespace

void run_ws_session(int fd, const std::string& key, WsHub& hub, const WsTextHandler& on_text,
                    const WsJoinHandler& on_join) {
  // The 101 goes out before the client joins the hub, so no broadcast frame can precede it.
  const std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
      WsHub::accept_key(key) + "\r\n\r\n";
  send_all(fd, answer);

  std::shared_ptr<WsClient> client = hub.add(fd);
  if (on_join) on_join(client);
  WsFrameReader reader;
  WsIdleTimer idle;
  std::string buffer;
  std::size_t start = 0;  // bytes of `buffer` already decoded
  bool closing = false;
  while (client->alive()) {
    // A phone this far behind gets a close frame after the frame it is reading, and no more.
    if (client->overflowed()) {
      closing = close_with(*client, close_frame(kWsClosePolicyViolation));
      break;
    }
    std::size_t consumed = 0;
    WsEvent event = reader.next(std::string_view(buffer).substr(start), consumed);
    start += consumed;
    if (event.kind == WsEvent::Kind::kNeedMore) {
      buffer.erase(0, start);
      start = 0;
      const WaitStatus status = wait_and_read(*client, buffer, idle.wait_ms());
      if (status == WaitStatus::kGone) break;
      if (status == WaitStatus::kQuiet && idle.expired()) {
        closing = close_with(*client, close_frame(kWsCloseGoingAway));
        break;
      }
      continue;
    }
    idle.heard();
    if (event.kind == WsEvent::Kind::kText) {
      on_text(client, event.payload);
    } else if (event.kind == WsEvent::Kind::kPing) {
      client->push(std::make_shared<const std::string>(WsHub::encode_frame(event.payload, kWsOpPong)));
    } else if (event.kind == WsEvent::Kind::kClose) {
      closing = close_with(*client, WsHub::encode_frame(event.payload, kWsOpClose));
      break;
    }
  }
  hub.remove(client);
  if (closing) linger_before_close(fd);
}

}  // namespace corvalink
