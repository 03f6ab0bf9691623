// Frames, the registry and broadcast. Lock order: a client's lock and the hub's mu are never
// held together.
#include "ws/hub.h"

#include <algorithm>

#include "platform/sha1.h"

namespace corvalink {

namespace {

// RFC 6455 section 1.3: appended to the client's key before hashing.
constexpr std::string_view kWsGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Payload lengths up to this fit the 7-bit field; up to 65,535 the 16-bit form.
constexpr std::size_t kWsShortLengthMax = 125;
constexpr std::size_t kWsMediumLengthMax = 65535;

}  // namespace

std::shared_ptr<WsClient> WsHub::add(int fd) {
  auto client = std::make_shared<WsClient>(fd);
  std::lock_guard lock(mu_);
  clients_.push_back(client);
  return client;
}

void WsHub::remove(const std::shared_ptr<WsClient>& client) {
  if (!client) return;
  // Once remove returns no write is under way or can start, so the session may close the socket
  // without a writer (or a failed write's shutdown) reaching a descriptor number that another
  // socket has taken meanwhile.
  client->kill();
  std::lock_guard lock(mu_);
  std::erase(clients_, client);
}

std::size_t WsHub::count() {
  std::lock_guard lock(mu_);
  return clients_.size();
}

void WsHub::broadcast(const Json& message) {
  const WsFrame frame = std::make_shared<const std::string>(encode_frame(message.dump(), kWsOpText));
  std::vector<std::shared_ptr<WsClient>> targets;
  {
    std::lock_guard lock(mu_);
    targets = clients_;
  }
  for (const auto& client : targets) deliver(client, frame);
}

void WsHub::send_one(const std::shared_ptr<WsClient>& client, const Json& message) {
  if (!client) return;
  deliver(client, std::make_shared<const std::string>(encode_frame(message.dump(), kWsOpText)));
}

void WsHub::deliver(const std::shared_ptr<WsClient>& client, const WsFrame& frame) {
  switch (client->push(frame)) {
    case WsClient::Push::kSent:
    case WsClient::Push::kQueued:
      return;
    case WsClient::Push::kOverflow: {
      // No longer a listener: its session sends the close frame and leaves; meanwhile it is
      // neither counted nor handed frames.
      ++overflow_closes_;
      std::lock_guard lock(mu_);
      std::erase(clients_, client);
      return;
    }
    case WsClient::Push::kRefused:
      // Closing (its session removes it) or its socket failed: either way no longer a listener.
      if (!client->alive()) remove(client);
      return;
  }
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
