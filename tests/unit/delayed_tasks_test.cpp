// DelayedTasks: jobs run once after their delay, in order of due time, on one timer thread; the
// queue holds at most kMaxWaiting, a keyed job replaces the one waiting under its key, and
// stopping drops the waiting jobs and waits for the one running, so no job outlives what it uses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/delayed_tasks.h"

using namespace corvalink;
using namespace std::chrono_literals;

namespace {

bool eventually(const std::atomic<int>& n, int want) {
  for (int i = 0; i < 500 && n.load() != want; ++i) std::this_thread::sleep_for(10ms);
  return n.load() == want;
}

// Holds the timer thread in a running job until opened (or destroyed), so that what is queued
// meanwhile is seen before any of it runs.
class TimerGate {
 public:
  explicit TimerGate(DelayedTasks& tasks) {
    std::promise<void> held;
    std::future<void> running = held.get_future();
    EXPECT_TRUE(tasks.run_after(0ms, [&held, opened = open_.get_future().share()] {
      held.set_value();  // the constructor waits for this, so `held` is still there
      opened.wait();
    }));
    EXPECT_EQ(running.wait_for(10s), std::future_status::ready);
  }
  void open() { open_.set_value(); }

 private:
  std::promise<void> open_;
};

// The order jobs ran in, by name.
struct RunLog {
  std::mutex mu;
  std::vector<std::string> names;
  std::atomic<int> count{0};

  std::function<void()> job(std::string name) {
    return [this, name] {
      std::lock_guard lock(mu);
      names.push_back(name);
      ++count;
    };
  }
};

TEST(DelayedTasks, RunsEachJobOnceAfterItsDelay) {
  DelayedTasks tasks;
  std::atomic<int> runs{0};
  const auto start = std::chrono::steady_clock::now();
  std::atomic<long long> waited_ms{-1};
  tasks.run_after(50ms, [&] {
    waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  });
  for (int i = 0; i < 20; ++i) tasks.run_after(0ms, [&] { ++runs; });
  EXPECT_TRUE(eventually(runs, 21));
  EXPECT_GE(waited_ms.load(), 50) << "never before its delay";
  EXPECT_EQ(tasks.waiting(), 0u);
}

// Queued while the timer is busy, in an order that is not their due order; equal due times keep
// the order they came in.
TEST(DelayedTasks, RunsJobsInOrderOfDueTime) {
  RunLog log;  // first: outlives the jobs that write to it
  DelayedTasks tasks;
  TimerGate gate(tasks);
  tasks.run_after(300ms, log.job("third"));
  tasks.run_after(0ms, log.job("first"));
  tasks.run_after(150ms, log.job("second"));
  tasks.run_after(0ms, log.job("first again"));
  gate.open();
  ASSERT_TRUE(eventually(log.count, 4));
  EXPECT_EQ(log.names, (std::vector<std::string>{"first", "first again", "second", "third"}));
}

// Both sides of the bound; a place reserved counts until it is used or given back.
TEST(DelayedTasks, RefusesJobsBeyondTheBound) {
  DelayedTasks tasks;
  for (std::size_t i = 0; i + 1 < DelayedTasks::kMaxWaiting; ++i) ASSERT_TRUE(tasks.run_after(1h, [] {}));
  std::optional<DelayedTasks::Slot> last = tasks.reserve("last");
  ASSERT_TRUE(last) << "the 64th place is given";
  EXPECT_EQ(tasks.waiting(), DelayedTasks::kMaxWaiting);

  EXPECT_FALSE(tasks.run_after(0ms, [] { ADD_FAILURE() << "a refused job never runs"; }));
  EXPECT_FALSE(tasks.reserve()) << "the 65th place is refused";
  EXPECT_FALSE(tasks.reserve("other")) << "a key makes no room";

  last.reset();
  EXPECT_EQ(tasks.waiting(), DelayedTasks::kMaxWaiting - 1) << "a place given back unused";
  EXPECT_TRUE(tasks.reserve()) << "is free again";
}

// The earlier job under a key is dropped when the later one is queued, not when its place is
// taken: a request that fails after reserving leaves the earlier job as it was.
TEST(DelayedTasks, KeyedJobReplacesTheOneWaiting) {
  RunLog log;  // first: outlives the jobs that write to it
  DelayedTasks tasks;
  TimerGate gate(tasks);
  tasks.reserve("stop")->run_after(0ms, log.job("earlier stop"));
  tasks.reserve("other")->run_after(0ms, log.job("other key"));
  { std::optional<DelayedTasks::Slot> abandoned = tasks.reserve("stop"); }
  EXPECT_EQ(tasks.waiting(), 2u) << "an abandoned place replaces nothing";
  tasks.reserve("stop")->run_after(0ms, log.job("later stop"));
  EXPECT_EQ(tasks.waiting(), 2u) << "the later stop took the earlier one's place";
  tasks.run_after(0ms, log.job("unkeyed"));
  gate.open();
  ASSERT_TRUE(eventually(log.count, 3));
  EXPECT_EQ(log.names, (std::vector<std::string>{"other key", "later stop", "unkeyed"}));
}

TEST(DelayedTasks, StopDropsWaitingJobsAndWaitsForRunningOnes) {
  DelayedTasks tasks;
  std::atomic<int> started{0};
  std::atomic<bool> finished{false};
  std::atomic<int> late{0};
  tasks.run_after(0ms, [&] {
    ++started;
    std::this_thread::sleep_for(100ms);
    finished = true;
  });
  tasks.run_after(1h, [&] { ++late; });
  std::optional<DelayedTasks::Slot> reserved = tasks.reserve();
  ASSERT_TRUE(eventually(started, 1));

  const auto before = std::chrono::steady_clock::now();
  tasks.stop();
  EXPECT_TRUE(finished) << "the running job was waited for";
  EXPECT_LT(std::chrono::steady_clock::now() - before, 30s) << "the hour-long wait was cut short";
  reserved->run_after(0ms, [&] { ++late; });  // reserved before stop, used after: dropped
  EXPECT_FALSE(tasks.run_after(0ms, [&] { ++late; })) << "after stop: refused";
  EXPECT_FALSE(tasks.reserve());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(late.load(), 0);
  EXPECT_EQ(tasks.waiting(), 0u);
}

}  // namespace
