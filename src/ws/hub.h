// WsHub: the registry of open WebSocket connections and the only writer of server frames.
// Any thread may broadcast; writes wait at most kWsWriteWaitMs per poll, then the client is
// dropped, so one stalled phone costs a broadcast about half a second once. A dropped client's
// socket is shut down, which ends its session and frees its connection slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace corvalink {

inline constexpr int kWsWriteWaitMs = 500;
inline constexpr std::uint8_t kWsOpText = 1;
inline constexpr std::uint8_t kWsOpClose = 8;
inline constexpr std::uint8_t kWsOpPing = 9;
inline constexpr std::uint8_t kWsOpPong = 10;

struct WsClient {
  explicit WsClient(int socket) : fd(socket) {}
  const int fd;                 // not owned: the connection handler closes it
  std::mutex write_mu;          // one whole frame at a time
  std::atomic<bool> alive{true};  // cleared for good by a failed write or remove, under write_mu
};

class WsHub {
 public:
  std::shared_ptr<WsClient> add(int fd);
  void remove(const std::shared_ptr<WsClient>& client);
  std::size_t count();
  // One text frame with the compact JSON to every registered client; failures drop the client.
  void broadcast(const Json& message);
  void send_one(const std::shared_ptr<WsClient>& client, const Json& message);

  static std::string encode_frame(std::string_view payload, std::uint8_t opcode);
  // Writes every byte, waiting at most wait_ms whenever the socket buffer is full; false (and
  // the client marked dead) otherwise.
  static bool send_within(const std::shared_ptr<WsClient>& client, std::string_view frame, int wait_ms);
  // Like send_within, then marks the client dead under the same write lock: nothing is written
  // after this frame (a close frame must be the last one).
  static bool send_last(const std::shared_ptr<WsClient>& client, std::string_view frame, int wait_ms);
  static std::string accept_key(std::string_view key);
  static std::string base64_encode(const std::uint8_t* data, std::size_t len);

 private:
  std::mutex mu_;  // guards clients_; never held during a write
  std::vector<std::shared_ptr<WsClient>> clients_;
};

}  // namespace corvalink
