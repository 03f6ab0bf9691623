// WsIdleTimer: a session's quiet spell on both sides of its limit, restarted by each frame, and the
// read wait that never overshoots it.
#include <gtest/gtest.h>

#include "ws/idle_timer.h"

using namespace corvalink;

namespace {

struct FakeClock {
  double now = 500;
  SteadyClock fn() {
    return [this] { return now; };
  }
};

TEST(WsIdleTimer, ExpiresOnlyAfterAQuietSpellOfTheWholeLimit) {
  FakeClock clock;
  WsIdleTimer idle(clock.fn());
  EXPECT_EQ(idle.wait_ms(), 60000);

  clock.now += kWsIdleTimeoutS - 0.0004;
  EXPECT_FALSE(idle.expired());
  EXPECT_EQ(idle.wait_ms(), 1) << "rounded up: a read never ends before the limit";
  idle.heard();  // a frame just in time: the spell starts again
  clock.now += kWsIdleTimeoutS - 1;
  EXPECT_FALSE(idle.expired());
  EXPECT_EQ(idle.wait_ms(), 1000);

  clock.now += 1;
  EXPECT_TRUE(idle.expired());
  EXPECT_EQ(idle.wait_ms(), 0);
  clock.now += 3600;
  EXPECT_EQ(idle.wait_ms(), 0) << "long past the limit";
}

}  // namespace
