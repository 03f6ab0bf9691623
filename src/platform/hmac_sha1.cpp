// HMAC-SHA1: the digest of the key-padded message, hashed again under the outer pad.
#include "platform/hmac_sha1.h"

#include "platform/hex_text.h"
#include "platform/sha1.h"

namespace corvalink {

namespace {

constexpr std::size_t kBlockBytes = 64;  // SHA-1's block size, which sets the pads' length
constexpr std::uint8_t kInnerPad = 0x36;
constexpr std::uint8_t kOuterPad = 0x5c;

std::string padded_key(std::string_view key, std::uint8_t pad) {
  std::string block(kBlockBytes, '\0');
  if (key.size() > kBlockBytes) {
    const auto digest = sha1(key);  // a key longer than a block is hashed first
    for (std::size_t i = 0; i < digest.size(); ++i) block[i] = static_cast<char>(digest[i]);
  } else {
    for (std::size_t i = 0; i < key.size(); ++i) block[i] = key[i];
  }
  for (char& c : block) c = static_cast<char>(static_cast<std::uint8_t>(c) ^ pad);
  return block;
}

}  // namespace

std::array<std::uint8_t, 20> hmac_sha1(std::string_view key, std::string_view message) {
  std::string inner = padded_key(key, kInnerPad);
  inner.append(message);
  const auto inner_digest = sha1(inner);
  std::string outer = padded_key(key, kOuterPad);
  outer.append(reinterpret_cast<const char*>(inner_digest.data()), inner_digest.size());
  return sha1(outer);
}

std::string hmac_sha1_hex(std::string_view key, std::string_view message) {
  const auto digest = hmac_sha1(key, message);
  return lower_hex(digest.data(), digest.size());
}

}  // namespace corvalink
