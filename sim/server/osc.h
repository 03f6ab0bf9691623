// Strict OSC 1.0 message decoding for the smooth-device input: one message per datagram, int32
// ("i") and float32 ("f") arguments only, every string NUL-terminated and padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"

namespace corvalink::sim {

inline constexpr std::size_t kMaxOscDatagram = 1024;  // the smooth messages are 20-28 bytes

struct OscArg {
  char tag = 'i';  // 'i' or 'f'
  std::int32_t i = 0;
  float f = 0.0f;

  Json json() const { return tag == 'i' ? Json(static_cast<int>(i)) : Json(static_cast<double>(f)); }
};

struct OscMessage {
  std::string address;
  std::vector<OscArg> args;
};

// The message, or nullopt for anything malformed: bad padding, a missing type tag string,
// tags other than i and f, non-finite floats, bundles, missing or extra argument bytes.
std::optional<OscMessage> decode_osc(const unsigned char* data, std::size_t size);

}  // namespace corvalink::sim
