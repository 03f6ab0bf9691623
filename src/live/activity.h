// When users last acted and when pushed state last arrived: the telemetry poller stands aside
// after either. Written by the request policy, the WebSocket messages and the push listener.
#pragma once

#include <atomic>

namespace corvalink {

struct Activity {
  std::atomic<double> last_touch_ts{0.0};     // steady seconds of the last control request
  std::atomic<double> last_udp_push_ts{0.0};  // steady seconds of the last pushed object; 0 before
};

}  // namespace corvalink
