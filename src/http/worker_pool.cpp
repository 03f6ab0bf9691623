// Hand-off, parking and retirement of the connection workers. Each worker waits on a condition
// variable of its own, so a hand-off wakes exactly the worker it chose, and does so after
// releasing the lock, so that the worker does not wake only to wait for it.
#include "http/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace corvalink {

WorkerPool::WorkerPool(std::size_t max_workers, Serve serve, std::chrono::milliseconds linger)
    : max_workers_(max_workers), serve_(std::move(serve)), linger_(linger) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    for (Worker& w : records_) w.wake.notify_one();
  }
  // Once stopping_ is set no record changes but by its own thread's parking, so they can be
  // walked without the lock.
  for (Worker& w : records_) {
    if (w.thread.joinable()) w.thread.join();
  }
  for (std::thread& t : retired_) t.join();
}

bool WorkerPool::hand_off(int fd) {
  std::vector<std::thread> retired;
  Worker* worker = nullptr;
  {
    std::unique_lock lock(mu_);
    retired.swap(retired_);
    worker = give_locked(lock, fd);
  }
  if (worker) worker->wake.notify_one();
  for (std::thread& t : retired) t.join();  // already ended: returns at once
  return worker != nullptr;
}

std::size_t WorkerPool::workers() const {
  std::lock_guard lock(mu_);
  return records_.size() - spare_.size();
}

std::size_t WorkerPool::parked() const {
  std::lock_guard lock(mu_);
  return parked_.size();
}

WorkerPool::Worker* WorkerPool::give_locked(std::unique_lock<std::mutex>& lock, int fd) {
  const auto full = [this] { return records_.size() - spare_.size() >= max_workers_; };
  if (parked_.empty() && full()) {
    parked_one_.wait_for(lock, kHandOffWait, [this] { return !parked_.empty() || stopping_; });
  }
  if (stopping_) return nullptr;
  if (parked_.empty()) return full() ? nullptr : start_worker_locked(fd);
  Worker* w = parked_.back();
  parked_.pop_back();
  w->fd = fd;
  return w;
}

WorkerPool::Worker* WorkerPool::start_worker_locked(int fd) {
  const bool reused = !spare_.empty();
  Worker& w = reused ? *spare_.back() : records_.emplace_back();
  w.fd = fd;
  try {
    // The new thread first waits for mu_, which this hand-off holds until w.thread is set.
    w.thread = std::thread(&WorkerPool::work, this, std::ref(w));
  } catch (const std::system_error&) {
    w.fd = -1;
    if (!reused) records_.pop_back();
    return nullptr;
  }
  if (reused) spare_.pop_back();
  return &w;
}

void WorkerPool::work(Worker& self) {
  std::unique_lock lock(mu_);
  while (true) {
    while (self.fd < 0) {
      if (stopping_) return;
      const bool woken = self.wake.wait_for(lock, linger_, [&] { return self.fd >= 0 || stopping_; });
      if (!woken && parked_.size() > kParkedWorkerFloor) {
        retire_locked(self);
        return;
      }
    }
    const int fd = std::exchange(self.fd, -1);
    lock.unlock();
    serve_(fd);
    lock.lock();
    parked_.push_back(&self);
    parked_one_.notify_one();
  }
}

void WorkerPool::retire_locked(Worker& self) {
  parked_.erase(std::find(parked_.begin(), parked_.end(), &self));
  retired_.push_back(std::move(self.thread));
  spare_.push_back(&self);
}

}  // namespace corvalink
