// PinThrottle: free failures, a lock-out that doubles up to its cap, a success that clears,
// addresses kept apart, a bounded table that rotating addresses cannot flush, the shared budget of a
// full table, and no guess slipping past a lock-out from many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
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

TEST(PinThrottle, AddressesAreApartAndTheTableDropsCleanRecordsFirst) {
  FakeClock clock;
  PinThrottle t(clock.fn(), kLimits);  // three records at most
  fail_n(t, "a", 5);
  EXPECT_EQ(t.judge("b", true), Verdict::kPass) << "another address is not locked out";
  fail_n(t, "b", 5);
  clock.now += 0.1;
  fail_n(t, "c", 1);
  fail_n(t, "d", 1);  // a fourth address: "c" makes room, though "a" and "b" have been idle longer
  EXPECT_EQ(t.judge("a", true), Verdict::kThrottled) << "a lock-out is kept";
  EXPECT_EQ(t.judge("b", true), Verdict::kThrottled) << "a lock-out is kept";
  fail_n(t, "d", 4);  // its record was kept: the fifth failure locks it out
  EXPECT_EQ(t.judge("d", true), Verdict::kThrottled);

  clock.now += 1;  // every lock-out over: "a", idle longest, makes room again
  fail_n(t, "e", 1);
  EXPECT_EQ(t.judge("b", true), Verdict::kPass);
  EXPECT_EQ(t.judge("a", true), Verdict::kPass) << "forgotten";
}

// The attack that once flushed a lock-out: more addresses than the table holds, one wrong token
// each, over and over. The lock-out stays, and the guesses are held to the shared budget.
TEST(PinThrottle, RotatingAddressesNeitherFlushALockOutNorGuessFaster) {
  FakeClock clock;
  constexpr ThrottleLimits kSmall{5, 1.0, 8.0, 3, 2.0, 4.0};  // 2 guesses a second, burst 4
  PinThrottle t(clock.fn(), kSmall);
  fail_n(t, kPhone, 5);
  const auto rotate = [&](int guesses) {
    int checked = 0;
    for (int i = 0; i < guesses; ++i) {
      if (t.judge("198.18.1." + std::to_string(i % 200), false) == Verdict::kWrong) ++checked;
    }
    return checked;
  };
  EXPECT_EQ(rotate(1000), 2 + 4) << "two records fill the table, then the burst";
  EXPECT_EQ(t.judge(kPhone, true), Verdict::kThrottled) << "the lock-out outlived the rotation";

  clock.now += 0.75;  // within the lock-out: the budget has refilled one token and a half
  EXPECT_EQ(rotate(1000), 1);
  clock.now += 0.25;  // the lock-out is over, the budget holds one token
  EXPECT_EQ(t.judge("198.18.2.1", true), Verdict::kPass) << "the right token, paid from the budget";
  EXPECT_EQ(t.judge(kPhone, true), Verdict::kThrottled) << "even the right token waits for the budget";
  clock.now += 0.5;
  EXPECT_EQ(t.judge(kPhone, true), Verdict::kPass) << "the budget refills for everyone";

  // Phones that gave the right token before go on without the budget, and only they do.
  EXPECT_EQ(rotate(1000), 2) << "the table fills again, and the budget is spent";
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(t.judge(kPhone, true), Verdict::kPass);
    ASSERT_EQ(t.judge("198.18.2.1", true), Verdict::kPass);
  }
  EXPECT_EQ(t.judge("198.18.2.2", true), Verdict::kThrottled) << "a right token from elsewhere still waits";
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
