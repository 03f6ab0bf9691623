// posix_spawn of the shell, with a clean signal mask, default SIGPIPE and no inherited sockets.
#include "platform/shell.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace corvalink {

namespace {

constexpr const char* kShell = "/bin/sh";

// Descriptors from here up are closed in the child: it keeps only stdin, stdout and stderr.
constexpr int kFirstClosedFd = 3;

}  // namespace

int run_shell(const std::string& line) {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  ::posix_spawnattr_init(&attr);
  ::posix_spawn_file_actions_init(&actions);

  // The bridge ignores SIGPIPE and its threads may block signals; neither belongs to the child.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#if defined(__APPLE__)
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
  for (int fd = 0; fd < kFirstClosedFd; ++fd) ::posix_spawn_file_actions_addinherit_np(&actions, fd);
#else
  ::posix_spawn_file_actions_addclosefrom_np(&actions, kFirstClosedFd);
#endif
  ::posix_spawnattr_setflags(&attr, flags);

  const char* argv[] = {kShell, "-c", line.c_str(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, kShell, &actions, &attr, const_cast<char* const*>(argv), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return -1;

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace corvalink
