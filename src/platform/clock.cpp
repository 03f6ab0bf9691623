// Clock readings as doubles of seconds.
#include "platform/clock.h"

#include <chrono>
#include <cmath>

namespace corvalink {

double steady_seconds() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<double>(ns.count()) / 1e9;
}

double wall_seconds() {
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  double s = static_cast<double>(us.count()) / 1e6;
  return std::isfinite(s) ? s : 0.0;
}

}  // namespace corvalink
