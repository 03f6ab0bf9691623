// One timer thread over a queue ordered by due time; it sleeps until the earliest job is due or
// until a job, stop() or a stop request wakes it.
#include "platform/delayed_tasks.h"

namespace corvalink {

DelayedTasks::Slot::~Slot() {
  if (owner_) owner_->release_slot();
}

void DelayedTasks::Slot::run_after(std::chrono::milliseconds delay, std::function<void()> job) {
  if (!owner_) return;
  std::exchange(owner_, nullptr)->add(std::move(key_), Clock::now() + delay, std::move(job));
}

DelayedTasks::DelayedTasks() : thread_([this](std::stop_token stop) { run_loop(stop); }) {}

std::optional<DelayedTasks::Slot> DelayedTasks::reserve(std::string key) {
  std::lock_guard lock(mu_);
  if (stopped_ || jobs_.size() + reserved_ >= kMaxWaiting) return std::nullopt;
  ++reserved_;
  return Slot(this, std::move(key));
}

bool DelayedTasks::run_after(std::chrono::milliseconds delay, std::function<void()> job) {
  std::optional<Slot> slot = reserve();
  if (!slot) return false;
  slot->run_after(delay, std::move(job));
  return true;
}

std::size_t DelayedTasks::waiting() const {
  std::lock_guard lock(mu_);
  return jobs_.size() + reserved_;
}

void DelayedTasks::release_slot() {
  std::lock_guard lock(mu_);
  --reserved_;
}

void DelayedTasks::add(std::string key, Clock::time_point due, std::function<void()> run) {
  {
    std::lock_guard lock(mu_);
    --reserved_;
    if (stopped_) return;
    if (!key.empty()) std::erase_if(jobs_, [&key](const auto& entry) { return entry.second.key == key; });
    jobs_.emplace(due, Job{std::move(key), std::move(run)});
  }
  wake_.notify_one();
}

void DelayedTasks::run_loop(std::stop_token stop) {
  std::unique_lock lock(mu_);
  while (!stop.stop_requested()) {
    if (jobs_.empty()) {
      wake_.wait(lock, stop, [this] { return !jobs_.empty(); });
      continue;
    }
    const Clock::time_point due = jobs_.begin()->first;
    if (Clock::now() < due) {
      // Woken early by a new job (maybe due sooner) or a stop request: look again.
      wake_.wait_until(lock, stop, due, [this, due] { return jobs_.empty() || jobs_.begin()->first < due; });
      continue;
    }
    std::function<void()> job = std::move(jobs_.begin()->second.run);
    jobs_.erase(jobs_.begin());
    lock.unlock();
    job();
    job = nullptr;  // the closure's captures go before the lock is taken again
    lock.lock();
  }
}

void DelayedTasks::stop() {
  std::multimap<Clock::time_point, Job> dropped;  // their closures go outside the lock
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
    dropped.swap(jobs_);
  }
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace corvalink
