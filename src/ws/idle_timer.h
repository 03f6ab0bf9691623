// WsIdleTimer: how long a session's next read may wait before its client counts as gone. Only
// whole frames count as hearing from the client, so bytes dripped into one frame do not.
#pragma once

#include "platform/clock.h"

namespace corvalink {

// A session that receives no frame at all, not even a ping, for this long is closed (code 1001),
// giving back its slot: a phone that vanished from the network without a FIN, or a socket held
// open on purpose. The web app sends a ping every 25 s, well inside it.
inline constexpr double kWsIdleTimeoutS = 60;

class WsIdleTimer {
 public:
  explicit WsIdleTimer(SteadyClock clock = steady_seconds, double limit_s = kWsIdleTimeoutS);

  // A whole frame arrived: the quiet spell starts again.
  void heard();
  // Milliseconds a read may wait for the next bytes, rounded up; 0 once expired.
  int wait_ms() const;
  bool expired() const;

 private:
  const SteadyClock clock_;
  const double limit_s_;
  double last_heard_;
};

}  // namespace corvalink
