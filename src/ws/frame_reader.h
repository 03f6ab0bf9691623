// Client frames to session events: a pure decoder over the bytes received so far, holding the
// message being reassembled. The session only moves bytes; the fuzzer drives this directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvalink {

// Largest client message, after reassembly of its fragments.
inline constexpr std::size_t kWsMaxPayload = 262144;  // 256 KiB
// Largest payload of a control frame (close, ping, pong).
inline constexpr std::size_t kWsMaxControlPayload = 125;

// Close codes the bridge sends (RFC 6455 section 7.4.1).
inline constexpr std::uint16_t kWsCloseGoingAway = 1001;  // the client was quiet too long
inline constexpr std::uint16_t kWsCloseProtocolError = 1002;
inline constexpr std::uint16_t kWsCloseInvalidText = 1007;  // a text message not valid UTF-8
inline constexpr std::uint16_t kWsClosePolicyViolation = 1008;  // the client fell too far behind
inline constexpr std::uint16_t kWsCloseTooBig = 1009;

struct WsEvent {
  enum class Kind {
    kNeedMore,  // the frame at the front is incomplete; nothing was consumed
    kNone,      // a frame was consumed with nothing to do (a fragment, a pong, a binary message)
    kText,      // payload: a whole text message, valid UTF-8
    kPing,      // payload: what the pong must carry
    kClose,     // payload: the close frame to send back; the session then ends
  };
  Kind kind = Kind::kNeedMore;
  std::string payload;
};

// The payload of a close frame carrying `code` and no reason.
std::string ws_close_payload(std::uint16_t code);

class WsFrameReader {
 public:
  explicit WsFrameReader(std::size_t max_message = kWsMaxPayload) : max_message_(max_message) {}

  // Decodes the frame at the front of `in` and sets `consumed` to its size (0 for kNeedMore).
  // A frame that breaks the protocol gives kClose with the code to send. A head is judged as
  // soon as it is complete, so an oversized length is refused before its payload arrives and
  // the caller never buffers more than one allowed frame. After kClose the reader is done.
  WsEvent next(std::string_view in, std::size_t& consumed);

 private:
  WsEvent on_data(std::uint8_t opcode, bool fin, std::string payload);
  static WsEvent on_close(std::string_view payload);

  std::size_t max_message_;
  bool in_message_ = false;       // a fragmented message has begun and not yet ended
  std::uint8_t message_opcode_ = 0;
  std::string message_;
};

}  // namespace corvalink
