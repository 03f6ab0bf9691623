// Creates the sample folder in the system's temporary folder ($TMPDIR, else /tmp) and removes it
// at destruction. Folder names carry the owner's process id, so that folders left by a killed
// simulator are swept later.
#include "sim/data/sample_folder.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/process_id.h"
#include "platform/unique_dir.h"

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
    if (process_is_gone(pid)) {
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
    std::error_code ec;
    const std::string base = std::filesystem::temp_directory_path(ec).string();  // $TMPDIR, else /tmp
    if (ec) return "";
    sweep_orphans(base);
    dir_ = make_unique_dir(base + "/" + std::string(kPrefix) + std::to_string(current_process_id()) + "-");
    if (dir_.empty()) return "";
  }
  return dir_ + "/" + std::to_string(++counter_) + "-" + safe_stem(stem) + ".wav";
}

}  // namespace corvalink::sim
