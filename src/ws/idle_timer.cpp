// The quiet-spell arithmetic of a WebSocket session.
#include "ws/idle_timer.h"

#include <cmath>
#include <utility>

namespace corvalink {

// The parameter has been moved from by the time last_heard_ is set, so clock_() must mean the
// member, which is declared first.
WsIdleTimer::WsIdleTimer(SteadyClock clock, double limit_s)
    : clock_(std::move(clock)), limit_s_(limit_s), last_heard_(clock_()) {}

void WsIdleTimer::heard() { last_heard_ = clock_(); }

int WsIdleTimer::wait_ms() const {
  const double left_s = last_heard_ + limit_s_ - clock_();
  if (left_s <= 0) return 0;
  // With 0.0004 s left this gives 1; a 0 would make the session's poll spin until expiry.
  return static_cast<int>(std::ceil(left_s * 1000));
}

bool WsIdleTimer::expired() const { return clock_() >= last_heard_ + limit_s_; }

}  // namespace corvalink
