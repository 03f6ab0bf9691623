// PinThrottle: slows down token guessing, per peer address. After a few wrong tokens an address
// is refused, without its token being checked, for a delay that doubles with each further wrong
// token up to a cap; a right token clears the address's record. The table is bounded and cannot
// be flushed: locked-out records outlive idle clean ones, and once it is full every guess from an
// address not lately seen with the right token also draws on one budget shared by all addresses,
// so rotating addresses buys no speed.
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
  std::size_t max_addresses = 4096;  // records kept; the unlocked one idle longest makes room for a new one
  // Once the table is full (only an attack fills 4,096 addresses), every guess also takes a token
  // from this bucket: 1 a second is ~17 years for half of 32^6 however many addresses guess,
  // while a burst of 10 still lets the household's phones in between the attacker's guesses.
  double full_table_guesses_per_s = 1.0;
  double full_table_burst = 10.0;
  // Addresses that gave the right token lately (the household's phones, most recent kept): they
  // skip that budget, so an attack that fills the table does not lock them out as well.
  std::size_t max_trusted = 256;
};

class PinThrottle {
 public:
  enum class Verdict {
    kPass,       // the token matched: the address's record is cleared and the address trusted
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
  // The record a failure is counted in, or nullptr when every record is locked out and none
  // may make room (the failure is then only paid for from the budget).
  Record* record_for_failure_locked(const std::string& address, double now);
  // Whether the shared budget allows one more guess now; takes its token when it does.
  bool take_budget_locked(double now);
  // Remembers an address that gave the right token, the oldest forgotten past max_trusted.
  void trust_locked(const std::string& address);

  const SteadyClock clock_;
  const ThrottleLimits limits_;
  std::mutex mu_;  // guards records_, age_, the trusted addresses and the budget
  std::unordered_map<std::string, Record> records_;
  std::list<std::string> age_;
  std::unordered_map<std::string, std::list<std::string>::iterator> trusted_;  // into trusted_age_
  std::list<std::string> trusted_age_;  // most recently right first
  double budget_;             // tokens left; starts at the burst
  double budget_stamp_ = 0;  // when budget_ was last refilled (steady seconds)
};

}  // namespace corvalink
