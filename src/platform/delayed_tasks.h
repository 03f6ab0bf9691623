// Short jobs that run once after a delay, in order of due time, on one timer thread (a tempo
// restore, the end of a timed recording). The queue is bounded, and a job can hold a key so that
// a new one replaces the one still waiting under that key. The owner stops them: waiting jobs are
// dropped, the running one is waited for. No job outlives the services it uses. Jobs share the
// thread, so each must be short: one that waits on Live holds back the ones due after it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace corvalink {

class DelayedTasks {
 public:
  // Jobs waiting at once, places reserved included. A nudge's restore holds its place for 280 ms,
  // so filling 64 takes a nudge every 4 ms kept up, far beyond a band's fingers; a timed
  // recording's stop holds one under its key. The bound keeps a flood of requests from piling up
  // jobs (a closure each, and formerly a thread each) and from queueing Live commands for later.
  static constexpr std::size_t kMaxWaiting = 64;

  using Clock = std::chrono::steady_clock;

  // A place in the queue, taken before the request does what its job will undo, so that a full
  // queue refuses the request before anything has changed. Given back unused if destroyed first.
  // Lives within one request: never outlives its DelayedTasks.
  class Slot {
   public:
    Slot(Slot&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), key_(std::move(other.key_)) {}
    Slot& operator=(Slot&&) = delete;
    Slot(const Slot&) = delete;
    ~Slot();

    // Queues `job` to run once `delay` has passed; the place is used up. A job still waiting
    // under the same key is dropped. After stop(), the job is dropped.
    void run_after(std::chrono::milliseconds delay, std::function<void()> job);

   private:
    friend class DelayedTasks;
    Slot(DelayedTasks* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    DelayedTasks* owner_;  // null once used or moved from
    std::string key_;
  };

  DelayedTasks();
  ~DelayedTasks() { stop(); }
  DelayedTasks(const DelayedTasks&) = delete;
  DelayedTasks& operator=(const DelayedTasks&) = delete;

  // A place for one job, under `key` when not empty; nullopt when kMaxWaiting are taken or after
  // stop().
  std::optional<Slot> reserve(std::string key = {});
  // reserve() and run_after() in one: false when refused. Jobs catch their own errors: an
  // exception that escapes one ends the process.
  bool run_after(std::chrono::milliseconds delay, std::function<void()> job);
  // Jobs waiting, places reserved included.
  std::size_t waiting() const;
  // Drops the waiting jobs and joins the timer thread once the running job has returned.
  // Idempotent.
  void stop();

 private:
  struct Job {
    std::string key;
    std::function<void()> run;
  };

  void release_slot();
  void add(std::string key, Clock::time_point due, std::function<void()> run);
  void run_loop(std::stop_token stop);

  mutable std::mutex mu_;  // guards every member below but thread_; never held while a job runs
  std::condition_variable_any wake_;
  // By due time; jobs due at the same time keep the order they came in.
  std::multimap<Clock::time_point, Job> jobs_;
  std::size_t reserved_ = 0;  // places taken and not yet used or given back
  bool stopped_ = false;
  std::jthread thread_;  // last: started once the members above exist
};

}  // namespace corvalink
