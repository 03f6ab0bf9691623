// Stop requests from the user or the system (Ctrl-C, a termination signal, the console closing),
// for an orderly stop; and writes to a closed connection that never end the program.
#pragma once

#include <thread>

namespace corvalink {

// While it lives, calls `on_stop` at each stop request, on a thread of its own: on POSIX one it
// starts and joins, on Windows the console's. Made before any other thread starts, so that every
// thread leaves stop requests to it. `on_stop` must touch only lock-free atomics and call
// shutdown_both: it runs beside every other thread, at any moment. Writes to a closed socket no
// longer raise SIGPIPE.
class StopRequestWatch {
 public:
  explicit StopRequestWatch(void (*on_stop)());
  ~StopRequestWatch();
  StopRequestWatch(const StopRequestWatch&) = delete;
  StopRequestWatch& operator=(const StopRequestWatch&) = delete;

 private:
  std::thread waiter_;  // empty on Windows
};

// For a program whose main thread waits for the stop: called before any thread starts, it keeps
// stop requests from interrupting this thread and every thread started after it.
void hold_stop_requests();
// Blocks until a stop request comes (hold_stop_requests first).
void wait_for_stop_request();

}  // namespace corvalink
