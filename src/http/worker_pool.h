// WorkerPool: the threads that serve connections, reused from one connection to the next. Where
// the system lets threads wait in accept together, idle workers take connections from the
// listener themselves and serve them on the same thread, one wake-up per connection; the accept
// loop then accepts only while no worker does (every one busy), and hands each connection to a
// parked worker, or to a new one when none is parked. Never more than `max_workers` threads; a
// worker keeps its connection to the end (a WebSocket session for its whole life). Knows nothing
// of HTTP; owns and joins every thread it starts.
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

// Idle workers kept however long they wait: the next burst of connections starts without
// creating threads.
inline constexpr std::size_t kParkedWorkerFloor = 4;
// An idle worker (parked or accepting) beyond the floor ends after this long without a
// connection, giving back its stack once a burst is over.
inline constexpr std::chrono::seconds kParkedWorkerLinger{30};
// With every worker busy, a hand-off waits this long for one to park. The owner admits no more
// connections than workers, so a busy worker beyond them is only finishing: the wait is short.
inline constexpr std::chrono::milliseconds kHandOffWait{1000};

class WorkerPool {
 public:
  using Serve = std::function<void(int fd)>;

  // What one try of a worker's at taking a connection for itself gave.
  enum class Take {
    kConnection,  // `fd` is admitted: the worker serves it
    kNothing,     // nothing to serve (refused, failed); the worker tries again
    kTimedOut,    // nobody came for a while: the worker may end, as a parked one does
    kGone,        // the listener is shut: no worker accepts again
  };
  struct Taken {
    Take status = Take::kNothing;
    int fd = -1;
  };
  using Accept = std::function<Taken()>;

  // `linger`: how long an idle worker beyond the floor waits before it ends.
  WorkerPool(std::size_t max_workers, Serve serve,
             std::chrono::milliseconds linger = std::chrono::milliseconds(kParkedWorkerLinger));
  // Waits for every worker to finish its connection, then joins them all: the owner ends the
  // connections, and the workers' accepting (stop_accepting), first.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // From now on idle workers call `accept` (which waits for a connection, for a while at most)
  // and serve what it gives them. Called once, before the first accept turn; only where several
  // threads may wait in accept on one listener (kSharedBlockingAccept).
  void accept_with(Accept accept);
  // No worker accepts any more; returns once none is inside `accept`. The owner first makes every
  // waiting accept return (by shutting its listener down).
  void stop_accepting();

  // The accept loop's turn: returns once no worker is accepting (at once when workers do not
  // accept), then joins workers that have ended. Until end_accept_turn no worker starts
  // accepting: one that finishes parks, for the loop's hand-off.
  void begin_accept_turn();
  // After the loop's accept and hand-off: leaves an idle worker accepting, a new one if need be,
  // so that the next turn waits; none when `max_workers` are busy.
  void end_accept_turn();

  // Gives `fd` to a worker, which calls serve(fd). False when none can take it: `max_workers`
  // are busy, or no thread could be started. Called by one thread at a time, in its accept turn
  // when workers accept.
  bool hand_off(int fd);

  // Threads running now, parked, accepting or busy; of them, those parked and those accepting.
  std::size_t workers() const;
  std::size_t parked() const;
  std::size_t accepting() const;

 private:
  // A worker's record outlives its thread: it is kept for the pool's life and reused by the next
  // thread started, so a wake-up sent after the lock is released never reaches a destroyed
  // condition variable.
  struct Worker {
    std::thread thread;  // empty while the record is spare
    int fd = -1;         // the connection handed over, kToAccept, or -1
    std::condition_variable wake;
  };

  void work(Worker& self);
  bool may_accept_locked() const { return accepting_ && !loop_turn_ && !stopping_; }
  // With no worker accepting: sets a parked one accepting (returned, to be woken), or starts one;
  // at the cap, wakes the accept loop for its turn instead.
  Worker* keep_one_accepting_locked();
  Worker* give_locked(std::unique_lock<std::mutex>& lock, int fd);
  Worker* start_worker_locked(int fd);
  void retire_locked(Worker& self);
  bool full_locked() const { return records_.size() - spare_.size() >= max_workers_; }

  const std::size_t max_workers_;
  const Serve serve_;
  const std::chrono::milliseconds linger_;
  Accept accept_;                       // set once, before any worker accepts
  mutable std::mutex mu_;               // guards everything below
  std::list<Worker> records_;           // every record made; a list keeps each in place
  std::vector<Worker*> spare_;          // records whose thread has ended
  std::vector<Worker*> parked_;         // last parked first: its stack is still in the cache
  std::vector<std::thread> retired_;    // threads that ended; joined by the accept loop
  std::condition_variable parked_one_;  // a worker has parked
  // Workers accepting (or told to), the loop's turn, and what the loop and stop_accepting wait
  // for: no worker accepting, or a thread to join.
  std::size_t acceptors_ = 0;
  bool accepting_ = false;  // workers take connections themselves
  bool loop_turn_ = false;
  std::condition_variable acceptors_changed_;
  bool stopping_ = false;
};

}  // namespace corvalink
