// WorkerPool: threads reused between connections, never more than the cap, a busy cap waiting
// for a finishing worker, idle workers beyond the floor ending, and no thread outliving the pool.
#include "http/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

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

}  // namespace
