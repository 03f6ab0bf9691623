// Client frame rules of RFC 6455: masked, no reserved bits or opcodes, control frames whole and
// short, continuations only inside a fragmented message, a close answered with its own code.
#include "ws/frame_reader.h"

#include "json/utf8.h"

namespace corvalink {

namespace {

constexpr std::uint8_t kOpContinuation = 0;
constexpr std::uint8_t kOpText = 1;
constexpr std::uint8_t kOpBinary = 2;
constexpr std::uint8_t kOpClose = 8;
constexpr std::uint8_t kOpPing = 9;
constexpr std::uint8_t kOpPong = 10;

constexpr std::uint8_t kFinBit = 0x80;
constexpr std::uint8_t kReservedBits = 0x70;
constexpr std::uint8_t kMaskBit = 0x80;
constexpr std::size_t kMaskBytes = 4;
constexpr std::uint8_t kLength16 = 126;  // 7-bit length values that announce an extended length
constexpr std::uint8_t kLength64 = 127;

WsEvent close_with(std::uint16_t code) { return {WsEvent::Kind::kClose, ws_close_payload(code)}; }

bool is_control(std::uint8_t opcode) { return opcode >= kOpClose; }

bool known_opcode(std::uint8_t opcode) {
  return opcode <= kOpBinary || opcode == kOpClose || opcode == kOpPing || opcode == kOpPong;
}

// Codes a peer may put in its close frame: the defined ones it may send, and the ranges for
// libraries and applications. 1004-1006 and 1015 are reserved for local use only.
bool sendable_close_code(std::uint16_t code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

}  // namespace

std::string ws_close_payload(std::uint16_t code) {
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

WsEvent WsFrameReader::next(std::string_view in, std::size_t& consumed) {
  consumed = 0;
  if (in.size() < 2) return {};
  const auto b0 = static_cast<std::uint8_t>(in[0]);
  const auto b1 = static_cast<std::uint8_t>(in[1]);
  const bool fin = (b0 & kFinBit) != 0;
  const std::uint8_t opcode = b0 & 0x0F;
  if ((b0 & kReservedBits) || !known_opcode(opcode)) return close_with(kWsCloseProtocolError);
  if (!(b1 & kMaskBit)) return close_with(kWsCloseProtocolError);  // clients must mask every frame

  std::size_t head = 2;
  std::uint64_t len = b1 & 0x7F;
  if (len == kLength16 || len == kLength64) {
    const std::size_t ext = len == kLength16 ? 2 : 8;
    if (in.size() < head + ext) return {};
    len = 0;
    for (std::size_t k = 0; k < ext; ++k) len = (len << 8) | static_cast<std::uint8_t>(in[head + k]);
    head += ext;
  }
  if (is_control(opcode) && (!fin || len > kWsMaxControlPayload)) return close_with(kWsCloseProtocolError);
  // The limit is on the whole message: what earlier fragments gathered counts too.
  const std::size_t gathered = opcode == kOpContinuation ? message_.size() : 0;
  if (!is_control(opcode) && len > max_message_ - gathered) return close_with(kWsCloseTooBig);

  head += kMaskBytes;
  if (in.size() < head || in.size() - head < len) return {};
  const char* mask = in.data() + head - kMaskBytes;
  std::string payload(in.substr(head, static_cast<std::size_t>(len)));
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ mask[i % kMaskBytes]);
  consumed = head + static_cast<std::size_t>(len);

  switch (opcode) {
    case kOpPing:
      return {WsEvent::Kind::kPing, std::move(payload)};
    case kOpPong:
      return {WsEvent::Kind::kNone, {}};
    case kOpClose:
      return on_close(payload);
    default:
      return on_data(opcode, fin, std::move(payload));
  }
}

// Text, binary and continuation frames; control frames may come between the fragments.
WsEvent WsFrameReader::on_data(std::uint8_t opcode, bool fin, std::string payload) {
  if (opcode == kOpContinuation) {
    if (!in_message_) return close_with(kWsCloseProtocolError);  // nothing to continue
    message_.append(payload);
  } else {
    if (in_message_) return close_with(kWsCloseProtocolError);  // a new message inside one
    in_message_ = true;
    message_opcode_ = opcode;
    message_ = std::move(payload);
  }
  if (!fin) return {WsEvent::Kind::kNone, {}};

  in_message_ = false;
  std::string message = std::move(message_);
  message_.clear();
  if (message_opcode_ != kOpText) return {WsEvent::Kind::kNone, {}};  // binary messages mean nothing here
  if (!utf8_valid(message)) return close_with(kWsCloseInvalidText);
  return {WsEvent::Kind::kText, std::move(message)};
}

// A close without a code is answered with an empty close; one with a code, with that code.
WsEvent WsFrameReader::on_close(std::string_view payload) {
  if (payload.empty()) return {WsEvent::Kind::kClose, {}};
  if (payload.size() == 1) return close_with(kWsCloseProtocolError);
  const auto code = static_cast<std::uint16_t>((static_cast<std::uint8_t>(payload[0]) << 8) |
                                               static_cast<std::uint8_t>(payload[1]));
  if (!sendable_close_code(code)) return close_with(kWsCloseProtocolError);
  if (!utf8_valid(payload.substr(2))) return close_with(kWsCloseInvalidText);
  return close_with(code);
}

}  // namespace corvalink
