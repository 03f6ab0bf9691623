// Hand-off, accepting, parking and retirement of the connection workers. Each worker waits on a
// condition variable of its own, so a hand-off wakes exactly the worker it chose, and does so
// after releasing the lock, so that the worker does not wake only to wait for it.
//
// When workers accept, the accept loop and the workers never wait in accept together: the loop
// takes its turn only once no worker accepts, and during the turn a worker that finishes parks
// instead. So a connection the loop accepts always meets the old hand-off (a parked worker, a new
// one, or the short wait at the cap, then a 503), and one a worker accepts is served where it
// was accepted.
#include "http/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace corvalink {

namespace {

using Clock = std::chrono::steady_clock;

// A worker's fd while it is told to accept rather than handed a connection.
constexpr int kToAccept = -2;

}  // namespace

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

void WorkerPool::accept_with(Accept accept) {
  std::lock_guard lock(mu_);
  accept_ = std::move(accept);
  accepting_ = true;
}

void WorkerPool::stop_accepting() {
  std::unique_lock lock(mu_);
  accepting_ = false;
  acceptors_changed_.notify_all();
  acceptors_changed_.wait(lock, [this] { return acceptors_ == 0; });
}

void WorkerPool::begin_accept_turn() {
  std::vector<std::thread> retired;
  std::unique_lock lock(mu_);
  while (true) {
    acceptors_changed_.wait(lock, [this] { return acceptors_ == 0 || !accepting_ || !retired_.empty(); });
    if (retired_.empty()) break;
    retired.swap(retired_);
    lock.unlock();
    for (std::thread& t : retired) t.join();  // already ended: returns at once
    retired.clear();
    lock.lock();
  }
  loop_turn_ = true;
}

void WorkerPool::end_accept_turn() {
  Worker* told = nullptr;
  {
    std::lock_guard lock(mu_);
    loop_turn_ = false;
    if (accepting_ && acceptors_ == 0 && !stopping_) told = keep_one_accepting_locked();
  }
  if (told) told->wake.notify_one();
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

std::size_t WorkerPool::accepting() const {
  std::lock_guard lock(mu_);
  return acceptors_;
}

WorkerPool::Worker* WorkerPool::keep_one_accepting_locked() {
  if (!parked_.empty()) {
    Worker* w = parked_.back();
    parked_.pop_back();
    w->fd = kToAccept;
    ++acceptors_;
    return w;
  }
  if (!full_locked() && start_worker_locked(kToAccept)) {
    ++acceptors_;
    return nullptr;
  }
  acceptors_changed_.notify_all();  // every worker busy: the accept loop takes its turn
  return nullptr;
}

WorkerPool::Worker* WorkerPool::give_locked(std::unique_lock<std::mutex>& lock, int fd) {
  if (parked_.empty() && full_locked()) {
    parked_one_.wait_for(lock, kHandOffWait, [this] { return !parked_.empty() || stopping_; });
  }
  if (stopping_) return nullptr;
  if (parked_.empty()) return full_locked() ? nullptr : start_worker_locked(fd);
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
    // The new thread first waits for mu_, which its starter holds until w.thread is set.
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
  Clock::time_point idle_since = Clock::now();
  bool parked = false;  // self is in parked_, where a hand-off or the loop's turn end finds it
  while (true) {
    if (self.fd >= 0) {
      parked = false;  // whoever set fd took self out of parked_
      const int fd = std::exchange(self.fd, -1);
      lock.unlock();
      serve_(fd);
      lock.lock();
      idle_since = Clock::now();
      continue;
    }

    const bool told = self.fd == kToAccept;  // counted in acceptors_ by whoever told it
    if (told || may_accept_locked()) {
      if (told) {
        parked = false;
        self.fd = -1;
      } else {
        if (parked) parked_.erase(std::find(parked_.begin(), parked_.end(), &self));
        parked = false;
        ++acceptors_;
      }
      if (!may_accept_locked()) {  // told just before accepting stopped, or the loop's turn began
        --acceptors_;
        acceptors_changed_.notify_all();
        continue;
      }
      lock.unlock();
      const Taken taken = accept_();
      lock.lock();
      --acceptors_;
      if (taken.status == Take::kGone) accepting_ = false;
      if (taken.status == Take::kConnection) self.fd = taken.fd;
      const bool retire = taken.status == Take::kTimedOut && Clock::now() - idle_since >= linger_ &&
                          parked_.size() + acceptors_ + 1 > kParkedWorkerFloor;
      const bool again = taken.status != Take::kConnection && !retire && may_accept_locked();
      if (!again && acceptors_ == 0) {
        // The last one accepting leaves: another takes its place, or the loop its turn.
        Worker* other = may_accept_locked() ? keep_one_accepting_locked() : nullptr;
        if (acceptors_ == 0) acceptors_changed_.notify_all();
        if (other) other->wake.notify_one();  // under the lock: rare, and self has its own work
      }
      if (retire) {
        retire_locked(self);
        return;
      }
      continue;
    }

    if (stopping_) return;
    if (!parked) {
      parked_.push_back(&self);
      parked = true;
      parked_one_.notify_one();
    }
    const bool woken = self.wake.wait_for(lock, linger_, [&] { return self.fd != -1 || stopping_; });
    if (woken || self.fd != -1) continue;
    if (parked_.size() + acceptors_ > kParkedWorkerFloor) {
      parked_.erase(std::find(parked_.begin(), parked_.end(), &self));
      retire_locked(self);
      return;
    }
  }
}

void WorkerPool::retire_locked(Worker& self) {
  retired_.push_back(std::move(self.thread));
  spare_.push_back(&self);
  acceptors_changed_.notify_all();  // the accept loop joins it
}

}  // namespace corvalink
