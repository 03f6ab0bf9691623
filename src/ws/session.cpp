// WebSocket handshake and read loop. Frames from the client must be masked; each frame is
// handled on its own (fragments are not reassembled).
#include "ws/session.h"

#include <sys/socket.h>

#include <cstdint>
#include <string>

#include "core/config.h"
#include "http/access.h"
#include "http/query.h"
#include "http/response.h"
#include "platform/socket.h"
#include "ws/hub.h"
#include "ws/messages.h"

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

// Answers a refused upgrade; false when the upgrade may not go on.
bool admit(int fd, const HeaderMap& headers, const std::string& query) {
  auto origin = headers.find("origin");
  if (origin != headers.end() && !is_allowed_origin(origin->second)) {
    send_http(fd, 403, "Forbidden", kTextContentType, "Origin not allowed", "", false);
    return false;
  }
  if (!check_auth(fd, headers, query)) {
    send_http(fd, 401, "Access token required", kTextContentType, "Access token required", "", false);
    return false;
  }
  if (!headers.count("sec-websocket-key")) {
    send_http(fd, 400, "Bad Request", kTextContentType, "Missing Sec-WebSocket-Key", "", false);
    return false;
  }
  return true;
}

}  // namespace

void handle_ws(int fd, const HeaderMap& headers, const std::string& query) {
  if (!admit(fd, headers, query)) return;
  const std::string answer =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
      WsHub::accept_key(headers.at("sec-websocket-key")) + "\r\n\r\n";
  send_all(fd, answer);

  WsSessionInfo info;
  QueryMap q = parse_qs(query);
  if (auto cid = q.find("cid"); cid != q.end()) info.client_id = cid->second;
  info.loopback = is_loopback_fd(fd);

  std::shared_ptr<WsClient> client = g_ws.add(fd);
  Frame frame;
  while (g_running && client->alive) {
    if (!read_frame(fd, frame)) break;
    if (frame.opcode == kWsOpText) {
      handle_ws_text(client, info, frame.payload);
    } else if (frame.opcode == kWsOpPing) {
      WsHub::send_nonblocking(client, WsHub::encode_frame(frame.payload, kWsOpPong), kWsWriteWaitMs);
    }
  }
  g_ws.remove(client);
}
