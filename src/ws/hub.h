// WsHub: the registry of open WebSocket connections, and frame encoding. Any thread may
// broadcast: the frame is encoded once and handed to each client (ws/client.h), which writes it
// at once or queues it; nobody waits for a slow phone. A client whose queue overflows is closed
// by its session with 1008 and counted here; one whose write failed has its socket shut down,
// which ends its session and frees its connection slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "ws/client.h"

namespace corvalink {

// How long a closing session waits for room to write what it still has queued and its close frame.
inline constexpr int kWsCloseWriteWaitMs = 500;
inline constexpr std::uint8_t kWsOpText = 1;
inline constexpr std::uint8_t kWsOpClose = 8;
inline constexpr std::uint8_t kWsOpPing = 9;
inline constexpr std::uint8_t kWsOpPong = 10;

class WsHub {
 public:
  std::shared_ptr<WsClient> add(int fd);
  void remove(const std::shared_ptr<WsClient>& client);
  std::size_t count();
  // One text frame with the compact JSON to every registered client, in the order of the calls
  // as each client's lock sees them.
  void broadcast(const Json& message);
  // One text frame to one client, in order with the broadcasts it gets.
  void send_one(const std::shared_ptr<WsClient>& client, const Json& message);
  // Clients closed so far because they fell kWsQueueMaxFrames or kWsQueueMaxBytes behind.
  std::size_t overflow_closes() const { return overflow_closes_; }

  static std::string encode_frame(std::string_view payload, std::uint8_t opcode);
  static std::string accept_key(std::string_view key);
  static std::string base64_encode(const std::uint8_t* data, std::size_t len);

 private:
  void deliver(const std::shared_ptr<WsClient>& client, const WsFrame& frame);

  std::mutex mu_;  // guards clients_; never held during a write
  std::vector<std::shared_ptr<WsClient>> clients_;
  std::atomic<std::size_t> overflow_closes_{0};
};

}  // namespace corvalink
