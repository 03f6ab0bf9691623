// WebSocket 101 answer and read loop. Frames from the client must be masked; each frame is
// handled on its own (fragments are not reassembled).
#include "ws/session.h"

#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "platform/socket.h"

namespace corvalink {

namespace {

// Reads exactly `len` bytes; false when the peer leaves or the read fails.
bool read_exact(int fd, std::uint8_t* out, std::size_t len) {
  std::size_t got = 0;
  while (got < len) {
    ssize_t n = ::recv(fd, out + got, len - got, 0);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

struct Frame {
  std::uint8_t opcode = 0;
  std::string payload;
};

// One client frame; false ends the session (peer gone, unmasked, oversized).
bool read_frame(int fd, Frame& frame) {
  std::uint8_t head[2];
  if (!read_exact(fd, head, 2)) return false;
  frame.opcode = head[0] & 0x0F;
  if (frame.opcode == kWsOpClose) return false;
  if (!(head[1] & 0x80)) return false;  // clients must mask every frame
  std::uint64_t len = head[1] & 0x7F;
  if (len == 126) {
    std::uint8_t ext[2];
    if (!read_exact(fd, ext, 2)) return false;
    len = (static_cast<std::uint64_t>(ext[0]) << 8) | ext[1];
  } else if (len == 127) {
    std::uint8_t ext[8];
    if (!read_exact(fd, ext, 8)) return false;
    len = 0;
    for (std::uint8_t b : ext) len = (len << 8) | b;
    if (len > kWsMaxPayload) return false;
  }
  std::uint8_t mask[4];
  if (!read_exact(fd, mask, 4)) return false;
  frame.payload.assign(static_cast<std::size_t>(len), '\0');
  if (len > 0 && !read_exact(fd, reinterpret_cast<std::uint8_t*>(frame.payload.data()), frame.payload.size())) {
    return false;
  }
  for (std::size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] = static_cast<char>(frame.payload[i] ^ mask[i % 4]);
  return true;
}

}  // namespace

void run_ws_session(int fd, const std::string& key, WsHub& hub, const WsTextHandler& on_text) {
  // The 101 goes out before the client joins the hub, so no broadcast frame can precede it.
  const std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
      WsHub::accept_key(key) + "\r\n\r\n";
  send_all(fd, answer);

  std::shared_ptr<WsClient> client = hub.add(fd);
  Frame frame;
  while (client->alive) {
    if (!read_frame(fd, frame)) break;
    if (frame.opcode == kWsOpText) {
      on_text(client, frame.payload);
    } else if (frame.opcode == kWsOpPing) {
      WsHub::send_within(client, WsHub::encode_frame(frame.payload, kWsOpPong), kWsWriteWaitMs);
    }
  }
  hub.remove(client);
}

}  // namespace corvalink
