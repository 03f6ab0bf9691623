// A sleep that a stop request cuts short: the wait of every background thread the App owns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace corvalink {

// Sleeps for `duration` or until `stop` is requested; true when the whole time passed.
template <typename Rep, typename Period>
bool sleep_unless_stopped(std::stop_token stop, std::chrono::duration<Rep, Period> duration) {
  // Local: the stop callback that wakes the wait is registered and removed within wait_for.
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace corvalink
