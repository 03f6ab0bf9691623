// fork/exec. Everything the child needs is prepared before the fork: in a threaded parent the
// child may only make async-signal-safe calls.
#include "platform/child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace corvalink {

namespace {

// Descriptors from here up are closed in the child: it keeps only stdin, stdout and stderr.
constexpr int kFirstClosedFd = 3;
// Highest descriptor number the fallback close loop reaches when close_range is missing.
constexpr int kMaxFallbackFd = 65536;

[[noreturn]] void exec_child(const ChildCommand& command, char* const* argv, pid_t parent, int max_fd) {
#if defined(__linux__)
  if (command.dies_with_bridge) {
    // SIGKILL, not SIGTERM: a tool that ignores SIGTERM must not survive the bridge either.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);  // the parent died before the line above took effect
  }
#else
  (void)parent;
#endif
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
#if defined(__linux__)
  if (::close_range(kFirstClosedFd, ~0U, 0) != 0)
#endif
    for (int fd = kFirstClosedFd; fd < max_fd; ++fd) ::close(fd);
  if (command.path.empty()) {
    ::execvp(argv[0], argv);
  } else {
    ::execv(command.path.c_str(), argv);
  }
  ::_exit(1);
}

}  // namespace

pid_t start_child(const ChildCommand& command) {
  if (command.argv.empty()) return -1;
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

int wait_child(pid_t pid) {
  if (pid < 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace corvalink
