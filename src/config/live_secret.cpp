// Drawing and checking the Live secret.
#include "config/live_secret.h"

#include "platform/secure_random.h"

namespace corvalink {

namespace {

std::string draw_secret() { return secure_random_hex(kLiveSecretBytes); }

std::optional<std::string> stored_secret(std::string line) {
  if (!is_live_secret(line)) return std::nullopt;
  return line;
}

}  // namespace

bool is_live_secret(std::string_view line) {
  if (line.size() != kLiveSecretLength) return false;
  for (const char c : line) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

OwnerLine load_or_create_live_secret(const std::optional<std::string>& folder) {
  return load_or_create_owner_line(folder, kLiveSecretFileName, stored_secret, draw_secret);
}

}  // namespace corvalink
