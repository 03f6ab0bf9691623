// WorkerPool: threads reused between connections, never more than the cap, a busy cap waiting
// for a finishing worker, idle workers beyond the floor ending, and no thread outliving the pool;
// with workers that accept for themselves, the accept loop's turn whenever every worker is busy,
// and their wait in accept ended by the listener's shutdown.
#include "http/worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace corvalink;
using namespace std::chrono_literals;

// Polls every millisecond and returns as soon as the condition holds; the 10 s bound is only spent
// when a test is about to fail.
bool eventually(const std::function<bool()>& condition) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// serve(fd) records who served what and, while held, blocks until released.
struct Recorder {
  std::mutex mu;
  std::condition_variable released_cv;
  bool held = false;
  std::set<std::thread::id> threads;
  // A set, so a test must use a different fd for each connection or count() will not grow.
  std::set<int> served;

  void serve(int fd) {
    std::unique_lock lock(mu);
    threads.insert(std::this_thread::get_id());
    served.insert(fd);
    // The connection is recorded before this wait, so count() shows that a worker has taken it
    // even while it is held. Waiting gives up the mutex, which lets other workers record theirs
    // and lets release() get in.
    released_cv.wait(lock, [this] { return !held; });
  }
  void hold() {
    std::lock_guard lock(mu);
    held = true;
  }
  void release() {
    {
      std::lock_guard lock(mu);
      held = false;
    }
    // Several workers may be held at once, so all of them are woken.
    released_cv.notify_all();
  }
  std::size_t count() {
    std::lock_guard lock(mu);
    return served.size();
  }
};

// Declared after the pool, so that a failed assertion ends the test instead of leaving the
// pool's destructor waiting for a held connection.
struct ReleaseOnExit {
  Recorder& r;
  ~ReleaseOnExit() { r.release(); }
};

// A listening socket as the workers and the accept loop see it: accept() takes what connect()
// queued, gives up after `wait` (kTimedOut), and says kGone once shut.
struct FakeListener {
  explicit FakeListener(std::chrono::milliseconds wait_for_one) : wait(wait_for_one) {}

  const std::chrono::milliseconds wait;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<int> queue;
  bool shut = false;

  WorkerPool::Taken accept() {
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, wait, [this] { return !queue.empty() || shut; })) return {WorkerPool::Take::kTimedOut};
    if (shut) return {WorkerPool::Take::kGone};
    const int fd = queue.front();
    queue.pop_front();
    return {WorkerPool::Take::kConnection, fd};
  }
  void connect(int fd) {
    std::lock_guard lock(mu);
    queue.push_back(fd);
    cv.notify_one();
  }
  void shut_down() {
    std::lock_guard lock(mu);
    shut = true;
    cv.notify_all();
  }
};

// HttpServer::run over a FakeListener: its turn, its own accept, its hand-off. Stopping it is
// what the server's stop does: the listener shut, then the workers' accepting ended.
struct AcceptLoop {
  AcceptLoop(FakeListener& l, WorkerPool& p) : listener(l), pool(p) {}

  FakeListener& listener;
  WorkerPool& pool;
  std::atomic<bool> running{true};
  std::atomic<int> accepted{0};
  std::mutex mu;
  std::vector<int> refused;
  std::thread thread{[this] { run(); }};

  void run() {
    while (running) {
      pool.begin_accept_turn();
      const WorkerPool::Taken taken = listener.accept();
      if (taken.status == WorkerPool::Take::kConnection) {
        ++accepted;
        if (!pool.hand_off(taken.fd)) {
          std::lock_guard lock(mu);
          refused.push_back(taken.fd);
        }
      }
      pool.end_accept_turn();
    }
  }
  bool was_refused(int fd) {
    std::lock_guard lock(mu);
    return std::find(refused.begin(), refused.end(), fd) != refused.end();
  }
  ~AcceptLoop() {
    running = false;
    listener.shut_down();
    thread.join();
    pool.stop_accepting();
  }
};

TEST(WorkerPool, OneParkedWorkerServesConnectionsOneAfterAnother) {
  Recorder r;
  WorkerPool pool(8, [&r](int fd) { r.serve(fd); });
  for (int fd = 1; fd <= 5; ++fd) {
    ASSERT_TRUE(pool.hand_off(fd));
    // Being served is not enough: the worker must be parked again before the next hand-off, or the
    // pool could start a second thread and spoil the count below.
    ASSERT_TRUE(eventually([&] { return r.count() == static_cast<std::size_t>(fd) && pool.parked() == 1; }));
  }
  EXPECT_EQ(pool.workers(), 1u);
  EXPECT_EQ(r.threads.size(), 1u);
}

TEST(WorkerPool, NeverMoreWorkersThanTheCap) {
  Recorder r;
  r.hold();
  WorkerPool pool(2, [&r](int fd) { r.serve(fd); });
  ReleaseOnExit guard{r};
  EXPECT_TRUE(pool.hand_off(1));
  EXPECT_TRUE(pool.hand_off(2));
  EXPECT_FALSE(pool.hand_off(3)) << "both workers stay busy past the hand-off wait";
  EXPECT_EQ(pool.workers(), 2u);
  r.release();
  ASSERT_TRUE(eventually([&] { return pool.parked() == 2; }));
  EXPECT_TRUE(pool.hand_off(4));
  // Connections 1, 2 and 4 make three; the refused 3 is never served.
  EXPECT_TRUE(eventually([&] { return r.count() == 3; }));
}

TEST(WorkerPool, AtTheCapAHandOffWaitsForAWorkerThatIsFinishing) {
  Recorder r;
  r.hold();
  WorkerPool pool(1, [&r](int fd) { r.serve(fd); });
  ReleaseOnExit guard{r};
  ASSERT_TRUE(pool.hand_off(1));
  // Releases from another thread, because the second hand_off() blocks this one until the only
  // worker is free.
  std::thread releaser([&r] {
    std::this_thread::sleep_for(100ms);
    r.release();
  });
  EXPECT_TRUE(pool.hand_off(2));
  releaser.join();
  EXPECT_TRUE(eventually([&] { return r.count() == 2; }));
  EXPECT_EQ(r.threads.size(), 1u);
}

TEST(WorkerPool, WorkersBeyondTheFloorEndWhenIdle) {
  constexpr std::size_t kBurst = kParkedWorkerFloor + 4;
  Recorder r;
  r.hold();
  // The short idle limit of 20 ms lets the surplus workers end quickly.
  WorkerPool pool(kBurst, [&r](int fd) { r.serve(fd); }, 20ms);
  ReleaseOnExit guard{r};
  for (int fd = 0; fd < static_cast<int>(kBurst); ++fd) ASSERT_TRUE(pool.hand_off(fd));
  // All connections are held at the same time, so no worker can serve two and the burst needs
  // kBurst threads.
  ASSERT_TRUE(eventually([&] { return r.count() == kBurst; }));
  EXPECT_EQ(pool.workers(), kBurst);
  r.release();
  EXPECT_TRUE(eventually([&] { return pool.workers() == kParkedWorkerFloor; }));
  EXPECT_TRUE(pool.hand_off(100)) << "the ended threads are joined, and a parked one takes it";
  EXPECT_TRUE(eventually([&] { return r.count() == kBurst + 1; }));
}

TEST(WorkerPool, DestructionWaitsForTheConnectionBeingServed) {
  Recorder r;
  r.hold();
  std::atomic<bool> finished{false};
  std::thread releaser([&r] {
    // Holds the connection for 100 ms after a worker has taken it, so the pool's destructor
    // normally starts while it is still being served.
    eventually([&r] { return r.count() == 1; });
    std::this_thread::sleep_for(100ms);
    r.release();
  });
  {
    WorkerPool pool(4, [&](int fd) {
      r.serve(fd);
      finished = true;
    });
    EXPECT_TRUE(pool.hand_off(7));
  }
  // The pool's scope has ended, so its destructor must have waited for the handler to get past
  // serve().
  EXPECT_TRUE(finished);
  releaser.join();
}

TEST(WorkerPool, IdleWorkersAcceptForThemselvesAndTheLoopWaits) {
  Recorder r;
  FakeListener listener(10s);
  WorkerPool pool(8, [&r](int fd) { r.serve(fd); });
  pool.accept_with([&listener] { return listener.accept(); });
  AcceptLoop loop(listener, pool);
  for (int fd = 1; fd <= 20; ++fd) {
    listener.connect(fd);
    ASSERT_TRUE(eventually([&] { return r.count() == static_cast<std::size_t>(fd) && pool.accepting() > 0; }));
  }
  EXPECT_EQ(loop.accepted, 1) << "the first connection, before any worker existed";
  EXPECT_LE(pool.workers(), 2u);
}

TEST(WorkerPool, WithEveryWorkerBusyTheLoopTakesItsTurnAndRefusesAtTheCap) {
  Recorder r;
  r.hold();
  FakeListener listener(10s);
  WorkerPool pool(2, [&r](int fd) { r.serve(fd); });
  pool.accept_with([&listener] { return listener.accept(); });
  ReleaseOnExit guard{r};
  AcceptLoop loop(listener, pool);
  listener.connect(1);
  listener.connect(2);
  ASSERT_TRUE(eventually([&] { return r.count() == 2; }));
  listener.connect(3);  // nobody may be left waiting for a worker: the loop takes it and refuses it
  EXPECT_TRUE(eventually([&] { return loop.was_refused(3); }));
  EXPECT_EQ(pool.workers(), 2u);

  r.release();
  listener.connect(4);
  EXPECT_TRUE(eventually([&] { return r.count() == 3; }));
  EXPECT_TRUE(eventually([&] { return pool.accepting() > 0; })) << "the workers accept again";
}

TEST(WorkerPool, AcceptingWorkersBeyondTheFloorEndWhenIdle) {
  constexpr std::size_t kBurst = kParkedWorkerFloor + 4;
  Recorder r;
  r.hold();
  FakeListener listener(5ms);
  WorkerPool pool(kBurst, [&r](int fd) { r.serve(fd); }, 20ms);
  pool.accept_with([&listener] { return listener.accept(); });
  ReleaseOnExit guard{r};
  AcceptLoop loop(listener, pool);
  for (int fd = 0; fd < static_cast<int>(kBurst); ++fd) listener.connect(fd);
  ASSERT_TRUE(eventually([&] { return r.count() == kBurst; }));
  r.release();
  EXPECT_TRUE(eventually([&] { return pool.workers() == kParkedWorkerFloor; }));
  listener.connect(100);
  EXPECT_TRUE(eventually([&] { return r.count() == kBurst + 1; }));
}

TEST(WorkerPool, ShuttingTheListenerEndsTheWorkersWaitInAccept) {
  Recorder r;
  FakeListener listener(std::chrono::hours(1));
  {
    WorkerPool pool(8, [&r](int fd) { r.serve(fd); });
    pool.accept_with([&listener] { return listener.accept(); });
    AcceptLoop loop(listener, pool);
    for (int fd = 1; fd <= 3; ++fd) listener.connect(fd);
    ASSERT_TRUE(eventually([&] { return r.count() == 3 && pool.accepting() > 0; }));
  }  // the loop's stop, then the pool's: neither returns while a worker still waits
  SUCCEED();
}

}  // namespace
