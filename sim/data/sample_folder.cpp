// Creates the sample folder under $TMPDIR (or /tmp) and removes it at destruction. Folder names
// carry the owner's process id, so that folders left by a killed simulator are swept later.
#include "sim/data/sample_folder.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

namespace corvalink::sim {

namespace {

constexpr std::string_view kPrefix = "corvalink-live-sim-";

// Removes "<prefix><pid>-XXXXXX" folders whose process no longer exists.
void sweep_orphans(const std::string& base) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kPrefix, 0) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + kPrefix.size(), &end, 10);
    if (pid <= 0 || *end != '-') continue;  // not a name this code made
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      std::filesystem::remove_all(entry.path(), ec);
    }
  }
}

// Keeps file names portable whatever the clip is called.
std::string safe_stem(const std::string& stem) {
  std::string out;
  for (char c : stem) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    out += ok ? c : '_';
  }
  return out.empty() ? std::string("clip") : out;
}

}  // namespace

SampleFolder::~SampleFolder() {
  if (dir_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

std::string SampleFolder::new_wav_path(const std::string& stem) {
  std::lock_guard<std::mutex> lock(mu_);
  if (dir_.empty()) {
    const char* env = std::getenv("TMPDIR");
    const std::string base = env && *env ? env : "/tmp";
    sweep_orphans(base);
    std::string pattern = base + "/" + std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return "";
    dir_ = buf.data();
  }
  return dir_ + "/" + std::to_string(++counter_) + "-" + safe_stem(stem) + ".wav";
}

}  // namespace corvalink::sim
