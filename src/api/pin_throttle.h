// PinThrottle: slows down token guessing, per peer address. After a few wrong tokens an address
// is refused, without its token being checked, for a delay that doubles with each further wrong
// token up to a cap; a right token clears the address's record.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/clock.h"

namespace corvalink {

struct ThrottleLimits {
  int free_failures = 5;           // wrong tokens an address may send before the first lock-out
  double first_lockout_s = 1.0;    // lock-out after the last free failure; doubles after each further one
  double max_lockout_s = 300.0;    // cap: past it one guess per 5 minutes, ~5,000 years for half of 32^6
  std::size_t max_addresses = 4096;  // records kept; the one idle longest is dropped for a new one
};

class PinThrottle {
 public:
  enum class Verdict {
    kPass,       // the token matched: the address's record is cleared
    kWrong,      // the token did not match: counted
    kThrottled,  // the address is locked out: the token was not looked at
  };

  explicit PinThrottle(SteadyClock clock = steady_seconds, ThrottleLimits limits = {});

  // One attempt from `address` whose token did (`matches`) or did not match. Deciding under the
  // lock whether an attempt counts keeps parallel guesses from slipping in before a lock-out.
  Verdict judge(const std::string& address, bool matches);

 private:
  struct Record {
    int failures = 0;
    double locked_until = 0;
    std::list<std::string>::iterator age;  // position in age_, most recently failed first
  };

  double lockout_after(int failures) const;
  Record& record_for_failure_locked(const std::string& address);

  const SteadyClock clock_;
  const ThrottleLimits limits_;
  std::mutex mu_;  // guards records_ and age_
  std::unordered_map<std::string, Record> records_;
  std::list<std::string> age_;
};

}  // namespace corvalink
