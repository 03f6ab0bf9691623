// PinThrottle: free failures, a lock-out that doubles up to its cap, a success that clears,
// addresses kept apart, a bounded table, and no guess slipping past a lock-out from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "api/pin_throttle.h"

using namespace corvalink;

namespace {

using Verdict = PinThrottle::Verdict;

struct FakeClock {
  double now = 1000;
  SteadyClock fn() {
    return [this] { return now; };
  }
};

constexpr ThrottleLimits kLimits{5, 1.0, 8.0, 3};
constexpr const char* kPhone = "198.18.0.2";

void fail_n(PinThrottle& t, const std::string& address, int n) {
  for (int i = 0; i < n; ++i) ASSERT_EQ(t.judge(address, false), Verdict::kWrong) << "failure " << i + 1;
}

TEST(PinThrottle, LockOutDoublesAfterFreeFailuresUpToTheCap) {
  FakeClock clock;
  PinThrottle t(clock.fn(), kLimits);
  fail_n(t, kPhone, 5);
  // Each further failure, made once the previous lock-out has passed, locks for twice as long.
  struct Step {
    double lockout;
    const char* why;
  };
  const Step steps[] = {{1, "first lock-out"}, {2, "doubled"}, {4, "doubled again"}, {8, "reaches the cap"},
                        {8, "stays at the cap"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    EXPECT_EQ(t.judge(kPhone, true), Verdict::kThrottled) << "even the right token is not looked at";
    clock.now += s.lockout - 0.01;
    EXPECT_EQ(t.judge(kPhone, true), Verdict::kThrottled) << "just before the end";
    clock.now += 0.01;
    ASSERT_EQ(t.judge(kPhone, false), Verdict::kWrong) << "checked again once the lock-out is over";
  }
}

TEST(PinThrottle, SuccessClearsTheRecord) {
  FakeClock clock;
  PinThrottle t(clock.fn(), kLimits);
  fail_n(t, kPhone, 4);
  EXPECT_EQ(t.judge(kPhone, true), Verdict::kPass);
  fail_n(t, kPhone, 4);  // four free failures again, not one
  EXPECT_EQ(t.judge(kPhone, true), Verdict::kPass);
  fail_n(t, kPhone, 5);
  EXPECT_EQ(t.judge(kPhone, true), Verdict::kThrottled);
  clock.now += 1;
  EXPECT_EQ(t.judge(kPhone, true), Verdict::kPass) << "the right token once the lock-out is over";
  fail_n(t, kPhone, 5);
}

TEST(PinThrottle, AddressesAreApartAndTheTableIsBounded) {
  FakeClock clock;
  PinThrottle t(clock.fn(), kLimits);  // three records at most
  fail_n(t, "a", 5);
  EXPECT_EQ(t.judge("b", true), Verdict::kPass) << "another address is not locked out";
  fail_n(t, "b", 5);
  clock.now += 0.1;
  fail_n(t, "c", 1);
  EXPECT_EQ(t.judge("a", false), Verdict::kThrottled);
  // A fourth address drops the record idle longest: "a" (its last counted failure is the oldest).
  fail_n(t, "d", 1);
  EXPECT_EQ(t.judge("b", true), Verdict::kThrottled) << "kept";
  EXPECT_EQ(t.judge("a", true), Verdict::kPass) << "forgotten";
}

TEST(PinThrottle, ParallelGuessesGetNoMoreThanTheFreeFailures) {
  FakeClock clock;  // never advances: the lock-out never ends
  PinThrottle t(clock.fn(), kLimits);
  std::atomic<int> checked{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 50; ++j) {
        if (t.judge(kPhone, false) == Verdict::kWrong) checked.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(checked.load(), 5);
}

}  // namespace
