// SIGINT and SIGTERM, taken by sigwait: on a thread of their own for the bridge, on the main
// thread for the simulator; SIGPIPE ignored.
#include "platform/stop_request.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace corvalink {

namespace {

// What the waiting thread calls.
std::atomic<void (*)()> g_on_stop{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "a stop request may only touch lock-free atomics");
// Set when the watch ends: the signal that wakes its waiter then is no stop request.
std::atomic<bool> g_watch_ending{false};

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

// The stop signals go to one thread that waits for them, not to a handler on whichever thread
// the system picks: such a handler may have to wait for that thread's own wait to end (the
// thread sanitizer runs it only then), and a wait with no end held the stop up for good.
StopRequestWatch::StopRequestWatch(void (*on_stop)()) {
  g_on_stop.store(on_stop);
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = stop_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  waiter_ = std::thread([set] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (g_watch_ending.load()) return;
      if (void (*f)() = g_on_stop.load()) f();
    }
  });
}

// The waiter is woken by a stop signal of its own, which it knows from the flag.
StopRequestWatch::~StopRequestWatch() {
  g_watch_ending.store(true);
  pthread_kill(waiter_.native_handle(), SIGTERM);
  waiter_.join();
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
