// The stop signal handler. Signal context: async-signal-safe calls only.
#include "app/signals.h"

#include <signal.h>
#include <sys/socket.h>

namespace corvalink {

std::atomic<bool> g_running{true};
std::atomic<int> g_listen_fd{-1};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

namespace {

void on_signal(int) {
  g_running.exchange(false);
  int fd = g_listen_fd.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace

void install_signals() {
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace corvalink
