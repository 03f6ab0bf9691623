// Drawing and checking the Live secret.
#include "config/live_secret.h"

#include "platform/secure_random.h"

namespace corvalink {

namespace {

std::string draw_secret() {
  unsigned char bytes[kLiveSecretBytes];
  secure_random_bytes(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

std::optional<std::string> stored_secret(std::string line) {
  if (line.size() != kLiveSecretLength) return std::nullopt;
  for (const char c : line) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return line;
}

}  // namespace

OwnerLine load_or_create_live_secret(const std::optional<std::string>& folder) {
  return load_or_create_owner_line(folder, kLiveSecretFileName, stored_secret, draw_secret);
}

}  // namespace corvalink
