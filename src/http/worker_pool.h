// WorkerPool: the threads that serve connections, reused from one connection to the next. A
// connection goes to a parked worker, or to a new one when none is parked, never to more than
// `max_workers` threads; a worker keeps its connection to the end (a WebSocket session for its
// whole life). Knows nothing of HTTP; owns and joins every thread it starts.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace corvalink {

// Parked workers kept however long they wait: the next burst of connections starts without
// creating threads.
inline constexpr std::size_t kParkedWorkerFloor = 4;
// A parked worker beyond the floor ends after this long without a connection, giving back its
// stack once a burst is over.
inline constexpr std::chrono::seconds kParkedWorkerLinger{30};
// With every worker busy, a hand-off waits this long for one to park. The owner admits no more
// connections than workers, so a busy worker beyond them is only finishing: the wait is short.
inline constexpr std::chrono::milliseconds kHandOffWait{1000};

class WorkerPool {
 public:
  using Serve = std::function<void(int fd)>;

  // `linger`: how long a parked worker beyond the floor waits before it ends.
  WorkerPool(std::size_t max_workers, Serve serve,
             std::chrono::milliseconds linger = std::chrono::milliseconds(kParkedWorkerLinger));
  // Waits for every worker to finish its connection, then joins them all: the owner ends the
  // connections first.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Gives `fd` to a worker, which calls serve(fd). False when none can take it: `max_workers`
  // are busy, or no thread could be started. Called by one thread at a time.
  bool hand_off(int fd);

  // Threads running now, parked or busy; of them, those parked.
  std::size_t workers() const;
  std::size_t parked() const;

 private:
  // A worker's record outlives its thread: it is kept for the pool's life and reused by the next
  // thread started, so a wake-up sent after the lock is released never reaches a destroyed
  // condition variable.
  struct Worker {
    std::thread thread;  // empty while the record is spare
    int fd = -1;         // the connection handed over; -1 while parked
    std::condition_variable wake;
  };

  void work(Worker& self);
  Worker* give_locked(std::unique_lock<std::mutex>& lock, int fd);
  Worker* start_worker_locked(int fd);
  void retire_locked(Worker& self);

  const std::size_t max_workers_;
  const Serve serve_;
  const std::chrono::milliseconds linger_;
  mutable std::mutex mu_;               // guards everything below
  std::list<Worker> records_;           // every record made; a list keeps each in place
  std::vector<Worker*> spare_;          // records whose thread has ended
  std::vector<Worker*> parked_;         // last parked first: its stack is still in the cache
  std::vector<std::thread> retired_;    // threads that ended; joined by the next hand-off
  std::condition_variable parked_one_;  // a worker has parked
  bool stopping_ = false;
};

}  // namespace corvalink
