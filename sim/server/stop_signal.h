// A shutdown flag that sleeping threads can wait on, so that delays end at once on SIGTERM.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace corvalink::sim {

class StopSignal {
 public:
  void request() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopped_ = true;
    }
    cv_.notify_all();
  }

  bool requested() const {
    std::lock_guard<std::mutex> lock(mu_);
    return stopped_;
  }

  // Sleeps for `d` or until stop is requested; returns true when stop was requested.
  template <typename Rep, typename Period>
  bool wait_for(std::chrono::duration<Rep, Period> d) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, d, [this] { return stopped_; });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;
};

}  // namespace corvalink::sim
