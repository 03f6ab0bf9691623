// Frames, bounded writes and broadcast. Lock order: a client's write_mu and the hub's mu are
// never held together (remove runs after the write path released write_mu).
#include "ws/hub.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "platform/sha1.h"

namespace corvalink {

namespace {

// RFC 6455 section 1.3: appended to the client's key before hashing.
constexpr std::string_view kWsGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Payload lengths up to this fit the 7-bit field; up to 65,535 the 16-bit form.
constexpr std::size_t kWsShortLengthMax = 125;
constexpr std::size_t kWsMediumLengthMax = 65535;

// Sends first and polls only when the socket buffer is full: a healthy client costs one system
// call per frame, which is what keeps a broadcast to many phones short.
bool write_frame(int fd, std::string_view frame, int wait_ms) {
  std::size_t off = 0;
  while (off < frame.size()) {
    ssize_t n = ::send(fd, frame.data() + off, frame.size() - off, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      off += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    pollfd p{fd, POLLOUT, 0};
    int r = ::poll(&p, 1, wait_ms);
    if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<WsClient> WsHub::add(int fd) {
  auto client = std::make_shared<WsClient>(fd);
  std::lock_guard lock(mu_);
  clients_.push_back(client);
  return client;
}

void WsHub::remove(const std::shared_ptr<WsClient>& client) {
  if (!client) return;
  {
    // Under the write lock: once remove returns no write is under way or can start, so the
    // session may close the socket without a writer (or a failed write's shutdown) reaching a
    // descriptor number that another socket has taken meanwhile.
    std::lock_guard write_lock(client->write_mu);
    client->alive = false;
  }
  std::lock_guard lock(mu_);
  std::erase(clients_, client);
}

std::size_t WsHub::count() {
  std::lock_guard lock(mu_);
  return clients_.size();
}

void WsHub::broadcast(const Json& message) {
  const std::string frame = encode_frame(message.dump(), kWsOpText);
  std::vector<std::shared_ptr<WsClient>> targets;
  {
    std::lock_guard lock(mu_);
    targets = clients_;
  }
  for (const auto& client : targets) {
    if (!send_within(client, frame, kWsWriteWaitMs)) remove(client);
  }
}

void WsHub::send_one(const std::shared_ptr<WsClient>& client, const Json& message) {
  if (!send_within(client, encode_frame(message.dump(), kWsOpText), kWsWriteWaitMs)) remove(client);
}

std::string WsHub::encode_frame(std::string_view payload, std::uint8_t opcode) {
  std::string frame;
  frame.reserve(payload.size() + 10);
  frame.push_back(static_cast<char>(0x80 | (opcode & 0x0F)));
  const std::size_t len = payload.size();
  if (len <= kWsShortLengthMax) {
    frame.push_back(static_cast<char>(len));
  } else if (len <= kWsMediumLengthMax) {
    frame.push_back(static_cast<char>(126));
    frame.push_back(static_cast<char>(len >> 8));
    frame.push_back(static_cast<char>(len));
  } else {
    frame.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>(static_cast<std::uint64_t>(len) >> shift));
  }
  frame.append(payload);
  return frame;
}

bool WsHub::send_within(const std::shared_ptr<WsClient>& client, std::string_view frame, int wait_ms) {
  if (!client || !client->alive) return false;
  std::lock_guard lock(client->write_mu);
  if (!client->alive) return false;
  if (frame.empty()) return true;
  if (write_frame(client->fd, frame, wait_ms)) return true;
  client->alive = false;
  // Wakes the session's read so that it ends and gives its slot back now, not when the dead
  // client's socket at last reports an error.
  ::shutdown(client->fd, SHUT_RDWR);
  return false;
}

bool WsHub::send_last(const std::shared_ptr<WsClient>& client, std::string_view frame, int wait_ms) {
  if (!client || !client->alive) return false;
  std::lock_guard lock(client->write_mu);
  if (!client->alive) return false;
  const bool written = write_frame(client->fd, frame, wait_ms);
  client->alive = false;
  return written;
}

std::string WsHub::accept_key(std::string_view key) {
  std::string text(key);
  text.append(kWsGuid);
  auto digest = sha1(text);
  return base64_encode(digest.data(), digest.size());
}

std::string WsHub::base64_encode(const std::uint8_t* data, std::size_t len) {
  std::string out;
  out.reserve((len + 2) / 3 * 4);
  for (std::size_t i = 0; i < len; i += 3) {
    std::uint32_t n = static_cast<std::uint32_t>(data[i]) << 16;
    if (i + 1 < len) n |= static_cast<std::uint32_t>(data[i + 1]) << 8;
    if (i + 2 < len) n |= data[i + 2];
    out.push_back(kBase64Alphabet[(n >> 18) & 63]);
    out.push_back(kBase64Alphabet[(n >> 12) & 63]);
    out.push_back(i + 1 < len ? kBase64Alphabet[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < len ? kBase64Alphabet[n & 63] : '=');
  }
  return out;
}

}  // namespace corvalink
