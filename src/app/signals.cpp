// What a stop request does. It runs beside every other thread, at any moment: lock-free atomics and shutdown only.
#include "app/signals.h"

#include "platform/socket.h"
#include "platform/stop_request.h"

namespace corvalink {

std::atomic<bool> g_running{true};
std::atomic<int> g_listen_fd{-1};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a stop request may only touch lock-free atomics");

namespace {

void on_stop() {
  g_running.exchange(false);
  const int fd = g_listen_fd.load();
  if (fd >= 0) shutdown_both(fd);
}

}  // namespace

StopRequestWatch watch_stop_requests() { return StopRequestWatch(on_stop); }

}  // namespace corvalink
