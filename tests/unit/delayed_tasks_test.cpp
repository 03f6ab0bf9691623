// DelayedTasks: a job runs once after its delay; stopping drops the jobs still waiting and
// waits for the one running, so no job outlives what it uses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/delayed_tasks.h"

using namespace corvalink;
using namespace std::chrono_literals;

namespace {

bool eventually(const std::atomic<int>& n, int want) {
  for (int i = 0; i < 500 && n.load() != want; ++i) std::this_thread::sleep_for(10ms);
  return n.load() == want;
}

TEST(DelayedTasks, RunsEachJobOnceAfterItsDelay) {
  DelayedTasks tasks;
  std::atomic<int> runs{0};
  const auto start = std::chrono::steady_clock::now();
  std::atomic<long long> waited_ms{-1};
  tasks.run_after(50ms, [&] {
    waited_ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ++runs;
  });
  for (int i = 0; i < 20; ++i) tasks.run_after(0ms, [&] { ++runs; });  // finished ones are reaped as more come
  EXPECT_TRUE(eventually(runs, 21));
  EXPECT_GE(waited_ms.load(), 50) << "never before its delay";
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
  ASSERT_TRUE(eventually(started, 1));

  const auto before = std::chrono::steady_clock::now();
  tasks.stop();
  EXPECT_TRUE(finished) << "the running job was waited for";
  EXPECT_LT(std::chrono::steady_clock::now() - before, 30s) << "the hour-long wait was cut short";
  tasks.run_after(0ms, [&] { ++late; });  // after stop: ignored
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(late.load(), 0);
}

}  // namespace
