// WebSocket test client over loopback.
#include "support/ws_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <random>


namespace testsupport {

namespace {

// The RFC 6455 sample key; the server's answer to it is known.
constexpr const char* kSampleKey = "dGhlIHNhbXBsZSBub25jZQ==";

}  // namespace

WsTestClient::WsTestClient(int port, const std::string& target, const std::map<std::string, std::string>& headers)
    : socket_(port) {
  upgrade(target, headers);
}

WsTestClient::WsTestClient(int port, const std::string& target, const std::string& host, const std::string& source)
    : socket_(port, host, source) {
  upgrade(target, {});
}

void WsTestClient::upgrade(const std::string& target, const std::map<std::string, std::string>& headers) {
  std::map<std::string, std::string> h = {{"Host", "127.0.0.1"},
                                          {"Upgrade", "websocket"},
                                          {"Connection", "Upgrade"},
                                          {"Sec-WebSocket-Key", kSampleKey},
                                          {"Sec-WebSocket-Version", "13"}};
  for (const auto& [k, v] : headers) {
    if (v.empty() && k == "Sec-WebSocket-Key") {
      h.erase(k);
      continue;
    }
    h[k] = v;
  }
  std::string req = "GET " + target + " HTTP/1.1\r\n";
  for (const auto& [k, v] : h) req += k + ": " + v + "\r\n";
  req += "\r\n";
  socket_.send(req);

  auto deadline = std::chrono::steady_clock::now() + 5s;
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    std::string byte;
    if (!read_bytes(1, byte, deadline)) break;
    head += byte;
  }
  handshake_ = parse_response(head);
  if (handshake_.status != 101) {
    // A refusal carries a body and then the connection closes.
    handshake_ = parse_response(head + buffer_ + socket_.read_all(5s));
    buffer_.clear();
  }
}

bool WsTestClient::send_frame_head(std::uint8_t first_byte, const std::string& payload, bool masked) {
  std::string f;
  f.push_back(static_cast<char>(first_byte));
  const std::uint8_t mask_bit = masked ? 0x80 : 0;
  if (payload.size() < 126) {
    f.push_back(static_cast<char>(mask_bit | payload.size()));
  } else if (payload.size() <= 65535) {
    f.push_back(static_cast<char>(mask_bit | 126));
    f.push_back(static_cast<char>(payload.size() >> 8));
    f.push_back(static_cast<char>(payload.size()));
  } else {
    f.push_back(static_cast<char>(mask_bit | 127));
    for (int shift = 56; shift >= 0; shift -= 8) f.push_back(static_cast<char>(static_cast<std::uint64_t>(payload.size()) >> shift));
  }
  if (!masked) return socket_.send(f + payload);
  static thread_local std::mt19937 rng(12345);
  std::uint8_t key[4];
  for (auto& k : key) k = static_cast<std::uint8_t>(rng());
  f.append(reinterpret_cast<char*>(key), 4);
  for (std::size_t i = 0; i < payload.size(); ++i) f.push_back(static_cast<char>(payload[i] ^ key[i % 4]));
  return socket_.send(f);
}

bool WsTestClient::read_bytes(std::size_t n, std::string& out, std::chrono::steady_clock::time_point deadline) {
  char buf[65536];
  while (buffer_.size() < n) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{socket_.fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    ssize_t got = ::recv(socket_.fd(), buf, sizeof buf, 0);
    if (got <= 0) return false;
    buffer_.append(buf, static_cast<std::size_t>(got));
  }
  out = buffer_.substr(0, n);
  buffer_.erase(0, n);
  return true;
}

std::optional<WsFrame> WsTestClient::read_frame(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string head;
  if (!read_bytes(2, head, deadline)) return std::nullopt;
  WsFrame frame;
  frame.fin = (head[0] & 0x80) != 0;
  frame.opcode = static_cast<std::uint8_t>(head[0] & 0x0F);
  std::uint64_t len = static_cast<std::uint8_t>(head[1]) & 0x7F;
  std::string ext;
  if (len == 126) {
    if (!read_bytes(2, ext, deadline)) return std::nullopt;
    len = (static_cast<std::uint64_t>(static_cast<std::uint8_t>(ext[0])) << 8) | static_cast<std::uint8_t>(ext[1]);
  } else if (len == 127) {
    if (!read_bytes(8, ext, deadline)) return std::nullopt;
    len = 0;
    for (char c : ext) len = (len << 8) | static_cast<std::uint8_t>(c);
  }
  if (!read_bytes(static_cast<std::size_t>(len), frame.payload, deadline)) return std::nullopt;
  return frame;
}

std::optional<Json> WsTestClient::read_json(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto frame = read_frame(left);
    if (!frame) return std::nullopt;
    if (frame->opcode == 1) return Json::parse(frame->payload);
  }
}

bool WsTestClient::joined(std::chrono::milliseconds timeout) {
  return upgraded() && send_text(R"({"t":"ping","id":"joined"})") && read_type("pong", timeout).has_value();
}

std::optional<Json> WsTestClient::read_type(const std::string& type, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    auto msg = read_json(left);
    if (!msg) return std::nullopt;
    if (msg->at("t").as_string() == type) return msg;
  }
}

bool WsTestClient::closed(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{socket_.fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    ssize_t got = ::recv(socket_.fd(), buf, sizeof buf, 0);
    if (got <= 0) return true;
  }
}

}  // namespace testsupport
