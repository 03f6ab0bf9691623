// SIGINT and SIGTERM: a handler for the bridge, sigwait for the simulator; SIGPIPE ignored.
#include "platform/stop_request.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>

namespace corvalink {

namespace {

// What the handler calls: a signal handler cannot be handed an object.
std::atomic<void (*)()> g_on_stop{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "the signal handler may only touch lock-free atomics");

void on_signal(int) {
  if (void (*f)() = g_on_stop.load()) f();
}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void on_stop_request(void (*on_stop)()) {
  g_on_stop.store(on_stop);
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

void hold_stop_requests() {
  const sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

void wait_for_stop_request() {
  const sigset_t set = stop_signals();
  int sig = 0;
  sigwait(&set, &sig);
}

}  // namespace corvalink
