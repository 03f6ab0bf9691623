// Short jobs that run once after a delay on a thread of their own (a tempo restore, the end of
// a timed recording). The owner stops them: a job whose delay has not passed is dropped, one
// already running is waited for. No job outlives the services it uses.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace corvalink {

class DelayedTasks {
 public:
  DelayedTasks() = default;
  ~DelayedTasks() { stop(); }
  DelayedTasks(const DelayedTasks&) = delete;
  DelayedTasks& operator=(const DelayedTasks&) = delete;

  // Runs `job` on a new thread once `delay` has passed, unless stop() comes first. Jobs catch
  // their own errors: an exception that escapes one ends the process. After stop(), does nothing.
  void run_after(std::chrono::milliseconds delay, std::function<void()> job);
  // Drops the waiting jobs and joins every thread. Idempotent.
  void stop();

 private:
  struct Task {
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread;
  };
  // Joins the threads whose job has ended; mu_ held.
  void reap_locked();

  std::mutex mu_;  // guards tasks_ and stopped_; never held while a job runs
  std::list<Task> tasks_;
  bool stopped_ = false;
};

}  // namespace corvalink
