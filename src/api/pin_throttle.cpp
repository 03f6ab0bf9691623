// Per-address lock-out of wrong tokens; a bounded table whose oldest unlocked record makes room,
// and the shared guess budget that holds once it is full.
#include "api/pin_throttle.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace corvalink {

PinThrottle::PinThrottle(SteadyClock clock, ThrottleLimits limits)
    : clock_(std::move(clock)), limits_(limits), budget_(limits.full_table_burst) {}

double PinThrottle::lockout_after(int failures) const {
  if (failures < limits_.free_failures) return 0;
  const int doublings = failures - limits_.free_failures;
  // Past 2^30 the cap has long been reached; the exponent stays small so nothing overflows.
  const double delay = limits_.first_lockout_s * std::ldexp(1.0, std::min(doublings, 30));
  return std::min(delay, limits_.max_lockout_s);
}

PinThrottle::Record* PinThrottle::record_for_failure_locked(const std::string& address, double now) {
  auto it = records_.find(address);
  if (it != records_.end()) {
    age_.splice(age_.begin(), age_, it->second.age);
    return &it->second;
  }
  if (records_.size() >= limits_.max_addresses) {
    // A lock-out is what the table is for: only a record free to guess again may be dropped.
    auto idle = std::find_if(age_.rbegin(), age_.rend(),
                             [&](const std::string& a) { return now >= records_.at(a).locked_until; });
    if (idle == age_.rend()) return nullptr;
    records_.erase(*idle);
    age_.erase(std::next(idle).base());
  }
  age_.push_front(address);
  Record& r = records_[address];
  r.age = age_.begin();
  return &r;
}

bool PinThrottle::take_budget_locked(double now) {
  budget_ = std::min(limits_.full_table_burst, budget_ + (now - budget_stamp_) * limits_.full_table_guesses_per_s);
  budget_stamp_ = now;
  if (budget_ < 1) return false;
  budget_ -= 1;
  return true;
}

void PinThrottle::trust_locked(const std::string& address) {
  auto it = trusted_.find(address);
  if (it != trusted_.end()) {
    trusted_age_.splice(trusted_age_.begin(), trusted_age_, it->second);
    return;
  }
  if (trusted_.size() >= limits_.max_trusted && !trusted_age_.empty()) {
    trusted_.erase(trusted_age_.back());
    trusted_age_.pop_back();
  }
  trusted_age_.push_front(address);
  trusted_[address] = trusted_age_.begin();
}

PinThrottle::Verdict PinThrottle::judge(const std::string& address, bool matches) {
  const double now = clock_();
  std::lock_guard lock(mu_);
  auto it = records_.find(address);
  if (it != records_.end() && now < it->second.locked_until) return Verdict::kThrottled;
  const bool full = records_.size() >= limits_.max_addresses;
  if (full && !trusted_.count(address) && !take_budget_locked(now)) return Verdict::kThrottled;
  if (matches) {
    if (it != records_.end()) {
      age_.erase(it->second.age);
      records_.erase(it);
    }
    trust_locked(address);
    return Verdict::kPass;
  }
  Record* r = record_for_failure_locked(address, now);
  if (!r) return Verdict::kWrong;
  ++r->failures;
  const double lockout = lockout_after(r->failures);
  if (lockout > 0) r->locked_until = now + lockout;
  return Verdict::kWrong;
}

}  // namespace corvalink
