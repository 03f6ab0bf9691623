// The fake registration tools of this folder as a test uses them: copied into a fresh directory
// that becomes the bridge's whole PATH, with their log read back as one entry per start.
#pragma once

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"


namespace testsupport {

// True when `pid` no longer runs: gone, or a zombie nobody has reaped yet (in a container the
// first process may never reap the orphans it inherits).
inline bool process_gone(int pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

inline bool wait_gone(int pid, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!process_gone(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct FakeToolStart {
  int pid = 0;
  std::vector<std::string> argv;  // argv[0] is the tool's name
};

class FakeMdnsTools {
 public:
  // `tools`: the names to install ("dns-sd", "avahi-publish"); none gives a PATH without either.
  explicit FakeMdnsTools(const std::vector<std::string>& tools) {
    namespace fs = std::filesystem;
    const fs::path source = fs::path(__FILE__).parent_path() / "dns-sd";
    fs::create_directory(dir_.path() + "/bin");
    for (const auto& tool : tools) {
      const fs::path target = bin_dir() + "/" + tool;
      fs::copy_file(source, target);
      fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
    }
  }

  std::string bin_dir() const { return dir_.path() + "/bin"; }
  std::string log_path() const { return dir_.path() + "/starts.log"; }

  // Environment for the bridge: the tools as its only PATH, the log, and the tools' behaviour
  // ("run", "exit" or "ignore-term").
  std::map<std::string, std::string> env(const std::string& mode = "run") const {
    return {{"PATH", bin_dir()}, {"FAKE_MDNS_LOG", log_path()}, {"FAKE_MDNS_MODE", mode}};
  }

  std::vector<FakeToolStart> starts() const {
    std::vector<FakeToolStart> out;
    std::ifstream in(log_path());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only whole lines: a tool may be writing its line right now.
    for (std::size_t end = text.find('\n'), begin = 0; end != std::string::npos; begin = end + 1, end = text.find('\n', begin)) {
      const std::string line = text.substr(begin, end - begin);
      FakeToolStart start;
      std::stringstream fields(line);
      std::string field;
      std::getline(fields, field, '\t');
      start.pid = std::stoi(field);
      while (std::getline(fields, field, '\t')) start.argv.push_back(field);
      out.push_back(start);
    }
    return out;
  }

  // Processes of these tools still running, found by their environment: this also catches a
  // child that was stopped or orphaned before it could write its log line.
  std::vector<int> running() const {
    std::vector<int> out;
    const std::string mark = "FAKE_MDNS_LOG=" + log_path();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream in(entry.path() / "environ");
      std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (env.find(mark + '\0') == std::string::npos) continue;
      // The bridge carries the same environment; only the tools run a shell or sleep.
      std::ifstream comm(entry.path() / "comm");
      std::string command;
      std::getline(comm, command);
      if (command.find("corvalink") != std::string::npos) continue;
      const int pid = std::stoi(name);
      if (!process_gone(pid)) out.push_back(pid);
    }
    return out;
  }

  // Waits until no tool of this set runs any more.
  bool wait_none_running(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!running().empty()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // Waits until at least `n` starts are logged; returns them all.
  std::vector<FakeToolStart> wait_for_starts(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (starts().size() < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return starts();
  }

 private:
  TempDir dir_;
};

}  // namespace testsupport
