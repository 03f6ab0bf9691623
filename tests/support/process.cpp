// Child processes for end-to-end tests, with their output gathered by two reader threads.
#include "support/process.h"

#include <fcntl.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>


extern char** environ;

namespace testsupport {

namespace {

// What the sanitizers print when they find something. A child that reports a fault while the
// test's own checks still pass (a race at shutdown, say) must fail the test all the same.
constexpr std::array<std::string_view, 5> kSanitizerFindings = {
    "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer", "ERROR: ThreadSanitizer",
    "runtime error:"};

void fail_on_sanitizer_findings(const std::string& err, pid_t pid) {
  for (std::string_view finding : kSanitizerFindings) {
    const auto at = err.find(finding);
    if (at == std::string::npos) continue;
    ADD_FAILURE() << "child process " << pid << " reported a sanitizer finding:\n" << err.substr(at, 8000);
    return;
  }
}

// Variables passed through from the test's own environment; everything else is left out so
// that a developer's settings never leak into a test.
constexpr const char* kPassThrough[] = {"PATH", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS",
                                        "TSAN_OPTIONS", "LSAN_OPTIONS", "TMPDIR"};

std::vector<std::string> build_env(const ProcessOptions& opts) {
  std::map<std::string, std::string> env;
  for (const char* name : kPassThrough) {
    if (const char* v = std::getenv(name)) env[name] = v;
  }
  for (const auto& [k, v] : opts.env) env[k] = v;
  for (const auto& k : opts.unset_env) env.erase(k);
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

int bound_port(int type) {
  int fd = ::socket(AF_INET, type, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot bind a free port");
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace

Process::Process(ProcessOptions opts) {
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> env = build_env(opts);
  std::vector<std::string> args = {opts.path};
  args.insert(args.end(), opts.args.begin(), opts.args.end());

  // Everything exec needs is prepared before fork: the child only calls async-signal-safe code.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test process that aborted
#endif
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    if (!opts.cwd.empty() && ::chdir(opts.cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  out_thread_ = std::thread(&Process::pump, this, out_pipe[0], &out_);
  err_thread_ = std::thread(&Process::pump, this, err_pipe[0], &err_);
}

Process::~Process() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    wait_exit(10s);
  }
  if (out_thread_.joinable()) out_thread_.join();
  if (err_thread_.joinable()) err_thread_.join();
  fail_on_sanitizer_findings(err_, pid_);
}

void Process::pump(int fd, std::string* sink) {
  char buf[4096];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    std::lock_guard lock(mu_);
    sink->append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::lock_guard lock(mu_);
  ++pumps_done_;
  drained_cv_.notify_all();
}

void Process::wait_drained() {
  // A child's own children (an advertiser, say) may keep the pipes open a little longer.
  constexpr auto kDrainWait = 2s;
  std::unique_lock lock(mu_);
  drained_cv_.wait_for(lock, kDrainWait, [this] { return pumps_done_ == 2; });
}

std::optional<std::string> Process::stdout_line_with(const std::string& needle) {
  std::lock_guard lock(mu_);
  std::size_t pos = out_.find(needle);
  if (pos == std::string::npos) return std::nullopt;
  std::size_t start = out_.rfind('\n', pos);
  start = start == std::string::npos ? 0 : start + 1;
  return out_.substr(start, out_.find('\n', pos) - start);
}

std::optional<std::string> Process::wait_for_stdout(const std::string& needle,
                                                    std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto line = stdout_line_with(needle)) return line;
    if (!running()) {
      // The child is gone but its last output may still be in the pipe: read it to the end,
      // then look once more.
      wait_drained();
      return stdout_line_with(needle);
    }
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

bool Process::wait_for_stderr(const std::string& needle, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (stderr_text().find(needle) != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

void Process::signal(int sig) {
  if (running()) ::kill(pid_, sig);
}

bool Process::running() {
  if (status_) return false;
  int st = 0;
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == 0) return true;
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return false;
}

std::optional<int> Process::wait_exit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  wait_drained();
  return status_;
}

std::string Process::stdout_text() {
  std::lock_guard lock(mu_);
  return out_;
}

std::string Process::stderr_text() {
  std::lock_guard lock(mu_);
  return err_;
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/corvalink-test-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string bin_path(const std::string& name) { return std::string(CORVALINK_BIN_DIR) + "/" + name; }

int free_tcp_port() { return bound_port(SOCK_STREAM); }
int free_udp_port() { return bound_port(SOCK_DGRAM); }

}  // namespace testsupport
