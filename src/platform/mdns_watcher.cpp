// The watcher loop. The LAN address is looked up outside the advertiser's lock (it enumerates
// interfaces); the check and the restart happen under it. Only a change of address prints the
// refresh line: a registration that is merely restarted, or cannot start, is no news to repeat.
#include "platform/mdns_watcher.h"

#include <algorithm>
#include <iostream>

#include "platform/mdns_native.h"
#include "platform/stoppable_sleep.h"

namespace corvalink {

namespace {

// One write each, so that a line is never split by another thread's output.
void print_refresh(const std::string& old_ip, const std::string& new_ip) {
  std::string line = kMdnsRefreshLine;
  line += old_ip.empty() ? kMdnsNoPreviousIp : old_ip;
  line += " -> " + new_ip + "\n";
  std::cout << line << std::flush;
}

void print_notice(const char* text) { std::cerr << (std::string(kMdnsLogPrefix) + text + "\n") << std::flush; }

}  // namespace

MdnsWatcher::MdnsWatcher(MdnsAdvertiser& advertiser, std::function<std::string()> lan_ip)
    : advertiser_(advertiser), lan_ip_(std::move(lan_ip)) {}

void MdnsWatcher::start() {
  if (thread_.joinable()) return;
  ip_ = lan_ip_();
  after(advertiser_.start_for_ip(ip_), "", ip_, false);
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void MdnsWatcher::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void MdnsWatcher::after(MdnsAdvertiser::Outcome outcome, const std::string& previous, const std::string& ip,
                        bool same_address) {
  using Outcome = MdnsAdvertiser::Outcome;
  if (outcome == Outcome::kRunning) {
    failures_ = 0;
    checks_to_skip_ = 0;
    return;
  }
  failures_ = same_address ? failures_ + 1 : 0;
  // Once is a child that died (restarted, say nothing); twice in a row, a tool that cannot stay up.
  if (outcome == Outcome::kStarted && failures_ == 2 && !said_stopping_) {
    print_notice(kMdnsKeepsStoppingLine);
    said_stopping_ = true;
  }
  if (outcome == Outcome::kUnavailable && !said_unavailable_) {
    print_notice(mdns_install_hint());
    said_unavailable_ = true;
  }
  if (outcome == Outcome::kStarted && !previous.empty() && previous != ip) print_refresh(previous, ip);
  // The usual pace after a first try at an address; then twice as long a wait each time it fails.
  int periods = 1;
  for (int i = 0; i < failures_ && periods < kMdnsRetryMaxPeriods; ++i) periods *= 2;
  checks_to_skip_ = std::min(periods, kMdnsRetryMaxPeriods) - 1;
}

void MdnsWatcher::run(std::stop_token stop) {
  // One check per period; a stop request ends the wait at once.
  while (sleep_unless_stopped(stop, kMdnsWatchPeriod)) {
    const std::string ip = lan_ip_();
    const bool same_address = ip == ip_;
    if (same_address && checks_to_skip_ > 0) {
      --checks_to_skip_;
      continue;
    }
    std::string previous;
    const MdnsAdvertiser::Outcome outcome = advertiser_.refresh(ip, previous);
    ip_ = ip;
    after(outcome, previous, ip, same_address);
  }
  // Children started by this thread get their parent-death signal (SIGKILL) when it ends; stop
  // them with SIGTERM first so that they can withdraw the registration.
  advertiser_.stop();
}

}  // namespace corvalink
