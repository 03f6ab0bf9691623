// PIN file handling. The file is created owner-only from the first byte it holds.
#include "config/pin.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace corvalink {

namespace {

constexpr mode_t kPinDirMode = 0700;
constexpr mode_t kPinFileMode = 0600;

std::string draw_pin() {
  std::string pin;
  for (int i = 0; i < kPinLength; ++i) pin += kAlpha[arc4random_uniform(32)];
  return pin;
}

// Opened with 0600 at creation, so the PIN is never readable by others even for an instant;
// fchmod also tightens a file that already existed with looser bits.
void store_pin(const std::string& path, const std::string& pin) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPinFileMode);
  if (fd < 0) return;
  std::string text = pin + "\n";
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::fchmod(fd, kPinFileMode);
  ::close(fd);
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

  if (std::ifstream in(path); in) {
    std::string line;
    if (std::getline(in, line)) {
      line = trim_pin_line(std::move(line));
      if (line.size() > kMinStoredPinLength) return line;
    }
  }

  ::mkdir(dir.c_str(), kPinDirMode);  // an existing directory is fine
  std::string pin = draw_pin();
  store_pin(path, pin);  // a failure to store is silent: the PIN still holds for this run
  return pin;
}

}  // namespace corvalink
