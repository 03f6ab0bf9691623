// Per-address lock-out of wrong tokens; a bounded table whose oldest record makes room.
#include "api/pin_throttle.h"

#include <algorithm>
#include <cmath>

namespace corvalink {

PinThrottle::PinThrottle(SteadyClock clock, ThrottleLimits limits) : clock_(std::move(clock)), limits_(limits) {}

double PinThrottle::lockout_after(int failures) const {
  if (failures < limits_.free_failures) return 0;
  const int doublings = failures - limits_.free_failures;
  // Past 2^30 the cap has long been reached; the exponent stays small so nothing overflows.
  const double delay = limits_.first_lockout_s * std::ldexp(1.0, std::min(doublings, 30));
  return std::min(delay, limits_.max_lockout_s);
}

PinThrottle::Record& PinThrottle::record_for_failure_locked(const std::string& address) {
  auto it = records_.find(address);
  if (it != records_.end()) {
    age_.splice(age_.begin(), age_, it->second.age);
    return it->second;
  }
  if (records_.size() >= limits_.max_addresses && !age_.empty()) {
    records_.erase(age_.back());
    age_.pop_back();
  }
  age_.push_front(address);
  Record& r = records_[address];
  r.age = age_.begin();
  return r;
}

PinThrottle::Verdict PinThrottle::judge(const std::string& address, bool matches) {
  const double now = clock_();
  std::lock_guard lock(mu_);
  auto it = records_.find(address);
  if (it != records_.end() && now < it->second.locked_until) return Verdict::kThrottled;
  if (matches) {
    if (it != records_.end()) {
      age_.erase(it->second.age);
      records_.erase(it);
    }
    return Verdict::kPass;
  }
  Record& r = record_for_failure_locked(address);
  ++r.failures;
  const double lockout = lockout_after(r.failures);
  if (lockout > 0) r.locked_until = now + lockout;
  return Verdict::kWrong;
}

}  // namespace corvalink
