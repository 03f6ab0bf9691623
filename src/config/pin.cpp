// The PIN's own rules on top of the owner-only line file: its alphabet, its length, the trimming
// of a stored one.
#include "config/pin.h"

#include "platform/secure_random.h"

namespace corvalink {

namespace {

std::string draw_pin() {
  std::string pin;
  for (int i = 0; i < kPinLength; ++i) pin += kAlpha[secure_random_below(32)];
  return pin;
}

std::optional<std::string> stored_pin(std::string line) {
  std::string pin = trim_pin_line(std::move(line));
  if (pin.size() > kMinStoredPinLength) return pin;
  return std::nullopt;
}

}  // namespace

std::string trim_pin_line(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) {
    line.pop_back();
  }
  return line;
}

OwnerLine load_or_create_pin(const std::optional<std::string>& folder) {
  return load_or_create_owner_line(folder, kPinFileName, stored_pin, draw_pin);
}

}  // namespace corvalink
