// OSC encoding.
#include "live/osc.h"

#include <bit>
#include <cstdint>

namespace corvalink {

namespace {

void append_padded(std::string& out, std::string_view s) {
  out.append(s);
  // The terminator goes in before the padding, so "/vol" takes 8 bytes, not 4. Alignment counts
  // from the start of `out`, so earlier fields must already end on a multiple of 4.
  out.push_back('\0');
  while (out.size() % 4 != 0) out.push_back('\0');
}

void append_be32(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// A non-number becomes 0, so its 'f' tag still has four bytes behind it.
float as_osc_float(const Json& v) {
  if (v.is_number()) return static_cast<float>(v.get_number());
  return 0.0f;
}

}  // namespace

std::string encode_osc(std::string_view target, const JsonArray& args) {
  std::string out;
  out.reserve(8 + 8 + 4 * args.size());
  out.push_back('/');
  append_padded(out, target);
  std::string tags = ",";
  for (const Json& a : args) tags.push_back(a.is_int() ? 'i' : 'f');
  append_padded(out, tags);
  for (const Json& a : args) {
    // Same test as for the tags; a mismatch would make the receiver misread the bytes.
    if (a.is_int()) {
      // Keeps the low 32 bits: -1 goes out as FF FF FF FF.
      append_be32(out, static_cast<std::uint32_t>(a.get_int()));
    } else {
      append_be32(out, std::bit_cast<std::uint32_t>(as_osc_float(a)));
    }
  }
  return out;
}

}  // namespace corvalink
