// PIN file handling: the stored PIN reused when it is long enough, else a new one drawn and stored
// owner-only.
#include "config/pin.h"

#include <optional>

#include "platform/private_file.h"
#include "platform/secure_random.h"

namespace corvalink {

namespace {

std::string draw_pin() {
  std::string pin;
  for (int i = 0; i < kPinLength; ++i) pin += kAlpha[secure_random_below(32)];
  return pin;
}

}  // namespace

std::string trim_pin_line(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n')) {
    line.pop_back();
  }
  return line;
}

std::string load_or_create_pin(const std::string& home) {
  if (home.empty()) return "";
  const std::string dir = home + "/.corvalink";
  const std::string path = dir + "/pin.txt";

  // A PIN left readable by other users of the machine is no secret: reading it tightens it.
  if (std::optional<std::string> line = read_private_first_line(dir, path)) {
    std::string pin = trim_pin_line(std::move(*line));
    if (pin.size() > kMinStoredPinLength) return pin;
  }

  make_private_dir(dir);
  std::string pin = draw_pin();
  write_private_file(path, pin + "\n");  // a failure to store is silent: the PIN still holds for this run
  return pin;
}

}  // namespace corvalink
