// OSC 1.0 decoding: big-endian 32-bit arguments after two padded strings.
#include "sim/server/osc.h"

#include <cmath>
#include <cstring>

namespace corvalink::sim {

namespace {

constexpr std::size_t kAlign = 4;

// Reads a NUL-terminated string at `pos` padded with NULs to a multiple of 4; advances `pos`.
std::optional<std::string> read_padded(const unsigned char* data, std::size_t size, std::size_t& pos) {
  const unsigned char* start = data + pos;
  const void* nul = std::memchr(start, 0, size - pos);
  if (!nul) return std::nullopt;
  const std::size_t len = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - start);
  const std::size_t padded = (len + 1 + kAlign - 1) / kAlign * kAlign;
  if (pos + padded > size) return std::nullopt;
  for (std::size_t i = len; i < padded; ++i) {
    if (start[i] != 0) return std::nullopt;
  }
  std::string s(reinterpret_cast<const char*>(start), len);
  pos += padded;
  return s;
}

std::uint32_t read_be32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

}  // namespace

std::optional<OscMessage> decode_osc(const unsigned char* data, std::size_t size) {
  if (!data || size == 0 || size % kAlign != 0 || size > kMaxOscDatagram) return std::nullopt;
  std::size_t pos = 0;
  auto address = read_padded(data, size, pos);
  if (!address || address->size() < 2 || (*address)[0] != '/') return std::nullopt;
  if (pos >= size) return std::nullopt;  // OSC 1.0 senders always include the type tags
  auto tags = read_padded(data, size, pos);
  if (!tags || tags->empty() || (*tags)[0] != ',') return std::nullopt;
  const std::size_t count = tags->size() - 1;
  if (size - pos != count * kAlign) return std::nullopt;
  OscMessage m;
  m.address = std::move(*address);
  for (std::size_t k = 0; k < count; ++k, pos += kAlign) {
    const std::uint32_t bits = read_be32(data + pos);
    OscArg a;
    a.tag = (*tags)[k + 1];
    if (a.tag == 'i') {
      a.i = static_cast<std::int32_t>(bits);
    } else if (a.tag == 'f') {
      std::memcpy(&a.f, &bits, sizeof a.f);
      if (!std::isfinite(a.f)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    m.args.push_back(a);
  }
  return m;
}

}  // namespace corvalink::sim
