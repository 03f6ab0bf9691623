// fork/exec for the advertisement's tools. Everything the child needs is prepared before the
// fork: in a threaded parent the child may only make async-signal-safe calls.
#include "platform/mdns_spawn.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace corvalink {

namespace {

// Highest descriptor number the fallback close loop reaches when close_range is missing.
constexpr int kMaxFallbackFd = 65536;

[[noreturn]] void exec_child(const MdnsCommand& command, char* const* argv, pid_t parent, int max_fd) {
#if defined(__linux__)
  // SIGKILL, not SIGTERM: a tool that ignores SIGTERM must not survive the bridge either.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);  // the parent died before the line above took effect
#else
  (void)parent;
#endif
  // The bridge ignores SIGPIPE and its thread may block signals; neither belongs to the tool.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Sockets without close-on-exec (a phone's connection, the listener) must not be held open
  // by the tool after the bridge has let go of them.
#if defined(__linux__)
  if (::close_range(3, ~0U, 0) != 0)
#endif
    for (int fd = 3; fd < max_fd; ++fd) ::close(fd);
  if (command.path.empty()) {
    ::execvp(argv[0], argv);
  } else {
    ::execv(command.path.c_str(), argv);
  }
  ::_exit(1);
}

}  // namespace

pid_t spawn_mdns_tool(const MdnsCommand& command) {
  std::vector<std::string> args = command.argv;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int max_fd = static_cast<int>(std::clamp<long>(::sysconf(_SC_OPEN_MAX), 256, kMaxFallbackFd));
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) exec_child(command, argv.data(), parent, max_fd);
  return pid < 0 ? -1 : pid;
}

bool mdns_child_gone(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) != 0;
}

void terminate_mdns_children(std::vector<pid_t> children) {
  std::erase_if(children, [](pid_t pid) { return pid <= 0; });
  for (pid_t pid : children) ::kill(pid, SIGTERM);
  for (int attempt = 0; attempt < kMdnsReapAttempts && !children.empty(); ++attempt) {
    std::erase_if(children, mdns_child_gone);
    if (!children.empty()) std::this_thread::sleep_for(kMdnsReapInterval);
  }
}

}  // namespace corvalink
