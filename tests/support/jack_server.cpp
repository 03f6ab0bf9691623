// Starting, querying and stopping a test's own JACK server.
#include "support/jack_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>


namespace testsupport {

namespace {

constexpr auto kStartTimeout = 20s;
constexpr auto kLockTimeout = 90s;
constexpr std::chrono::seconds kToolTimeout{20};
constexpr auto kStopTimeout = 10s;
constexpr auto kPollInterval = 50ms;
// Synchronous mode with a generous client time-out: each cycle waits for every client, so a
// client slowed down by a busy machine delays MIDI instead of missing a cycle's events.
constexpr const char* kClientTimeoutMs = "2000";
// One test JACK server on the machine at a time, always under the same name, held through an
// flock on a lock file. Two reasons: JACK names a client's socket after the client alone (not
// its server), so two bridges ("CorvalinkBridge") on two servers would take each other's
// notifications; and JACK's shared registry holds at most 8 servers, freeing a vanished
// server's entry only when a new one starts under the same name.
constexpr const char* kServerName = "corvalink-test";
constexpr const char* kLockPath = "/tmp/corvalink-test-jack.lock";
// Printed by the shell after a tool ends; everything the tool wrote comes before it.
constexpr const char* kEndMark = "#corvalink-tool-exit ";

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

JackServer::ServerLock::ServerLock() {
  fd_ = ::open(kLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) throw std::runtime_error(std::string("cannot open ") + kLockPath);
  const auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::close(fd_);
      throw std::runtime_error("another test kept the JACK server too long");
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

JackServer::ServerLock::~ServerLock() { ::close(fd_); }

std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

JackServer::JackServer() : name_(kServerName) {
  const std::string jackd = find_in_path("jackd");
  if (jackd.empty()) throw std::runtime_error("jackd is not installed (Debian package jackd2)");
  lock_ = std::make_unique<ServerLock>();

  // Started through the shell to ignore SIGPIPE (inherited across exec): jackd writes to the
  // sockets of clients that are gone, and dying of it would skip its clean-up.
  ProcessOptions p;
  p.path = "/bin/sh";
  p.args = {"-c", "trap '' PIPE; exec \"$@\"", "sh", jackd, "--no-realtime", "--sync", "--timeout",
            kClientTimeoutMs, "-d", "dummy"};
  p.env = env();
  jackd_ = std::make_unique<Process>(p);

  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline && jackd_->running()) {
    if (run("jack_lsp").status == 0) return;
    std::this_thread::sleep_for(kPollInterval);
  }
  throw std::runtime_error("jackd did not come up; stdout: " + jackd_->stdout_text() +
                           " stderr: " + jackd_->stderr_text());
}

std::string JackServer::log() { return jackd_->stdout_text() + jackd_->stderr_text(); }

JackServer::~JackServer() {
  jackd_->signal(SIGTERM);
  jackd_->wait_exit(kStopTimeout);
}

ToolRun JackServer::run(const std::string& tool, const std::vector<std::string>& args) {
  const std::string path = find_in_path(tool);
  if (path.empty()) return {-1, "", tool + " is not installed"};
  // `timeout` bounds the tool, so nothing outlives the shell even if the shell is killed.
  ProcessOptions p;
  p.path = "/bin/sh";
  p.args = {"-c", std::string("timeout -s KILL ") + std::to_string(kToolTimeout.count()) + "s \"$@\"; echo \"" +
                      kEndMark + "$?\"",
            "sh", path};
  p.args.insert(p.args.end(), args.begin(), args.end());
  p.env = env();
  Process proc(p);
  // The mark is awaited even after the shell has ended: its output may still be in the pipe.
  const auto deadline = std::chrono::steady_clock::now() + kToolTimeout + kStopTimeout;
  ToolRun result;
  std::string out = proc.stdout_text();
  while (out.find(kEndMark) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
    out = proc.stdout_text();
  }
  result.err = proc.stderr_text();
  const auto mark = out.find(kEndMark);
  if (mark == std::string::npos) return result;
  result.out = out.substr(0, mark);
  result.status = std::atoi(out.c_str() + mark + std::string(kEndMark).size());
  return result;
}

std::unique_ptr<Process> JackServer::start(const std::string& tool, const std::vector<std::string>& args) {
  ProcessOptions p;
  p.path = find_in_path(tool);
  if (p.path.empty()) throw std::runtime_error(tool + " is not installed");
  p.args = args;
  p.env = env();
  return std::make_unique<Process>(p);
}

std::vector<std::string> JackServer::ports() {
  std::vector<std::string> names;
  std::stringstream lines(run("jack_lsp").out);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

std::optional<std::string> JackServer::wait_for_port(const std::string& suffix,
                                                     std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& port : ports()) {
      if (ends_with(port, suffix)) return port;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return std::nullopt;
}

}  // namespace testsupport
