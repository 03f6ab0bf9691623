// A WebSocket client for tests: handshake over a raw socket, masked frames out, frames back.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "json/json.h"
#include "support/http_client.h"

namespace testsupport {
using namespace corvalink;
}  // namespace testsupport

namespace testsupport {

struct WsFrame {
  std::uint8_t opcode = 0;
  bool fin = false;
  std::string payload;
};

class WsTestClient {
 public:
  // Connects and sends the upgrade request; `headers` are added to (and override) the defaults.
  WsTestClient(int port, const std::string& target = "/ws", const std::map<std::string, std::string>& headers = {});
  // The same from `source` (one of a LanNamespace's addresses, on a thread inside it) to `host`.
  WsTestClient(int port, const std::string& target, const std::string& host, const std::string& source);

  // The server's answer to the upgrade (status 101 on success).
  const HttpResponse& handshake() const { return handshake_; }
  bool upgraded() const { return handshake_.status == 101; }
  // The 101 goes out before the session joins the hub, so a broadcast sent right after the
  // handshake may miss this client. A JSON ping answered proves the session has joined.
  bool joined(std::chrono::milliseconds timeout = 5s);

  // One frame with FIN set; the payload is masked unless `masked` is false.
  bool send_frame(std::uint8_t opcode, const std::string& payload, bool masked = true) {
    return send_frame_head(static_cast<std::uint8_t>(0x80 | opcode), payload, masked);
  }
  // One frame whose first byte (FIN, reserved bits, opcode) is given whole: fragments and
  // frames that break the rules.
  bool send_frame_head(std::uint8_t first_byte, const std::string& payload, bool masked = true);
  bool send_text(const std::string& text) { return send_frame(1, text); }
  bool send_json(const Json& msg) { return send_text(msg.dump()); }
  bool send_raw(const std::string& bytes) { return socket_.send(bytes); }

  std::optional<WsFrame> read_frame(std::chrono::milliseconds timeout = 5s);
  // Next text frame parsed as JSON, skipping other frames; nullopt on time-out or close.
  std::optional<Json> read_json(std::chrono::milliseconds timeout = 5s);
  // Reads until a JSON message with "t" == type arrives.
  std::optional<Json> read_type(const std::string& type, std::chrono::milliseconds timeout = 5s);
  // True when the server closed the connection (EOF) within the time-out.
  bool closed(std::chrono::milliseconds timeout = 5s);

  Socket& socket() { return socket_; }

 private:
  bool read_bytes(std::size_t n, std::string& out, std::chrono::steady_clock::time_point deadline);
  // Sends the upgrade request and reads the answer into handshake_.
  void upgrade(const std::string& target, const std::map<std::string, std::string>& headers);

  Socket socket_;
  HttpResponse handshake_;
  std::string buffer_;  // bytes received past what was consumed
};

}  // namespace testsupport
