// The watcher loop. The LAN address is looked up outside the advertiser's lock (it enumerates
// interfaces); the check and the restart happen under it.
#include "platform/mdns_watcher.h"

#include <iostream>

#include "platform/stoppable_sleep.h"

namespace corvalink {

namespace {

void print_refresh(const std::string& old_ip, const std::string& new_ip) {
  std::string line = kMdnsRefreshLine;
  line += old_ip.empty() ? kMdnsNoPreviousIp : old_ip;
  line += " -> " + new_ip + "\n";
  std::cout << line << std::flush;  // one write, so the line is never split by another thread's output
}

}  // namespace

MdnsWatcher::MdnsWatcher(MdnsAdvertiser& advertiser, std::function<std::string()> lan_ip)
    : advertiser_(advertiser), lan_ip_(std::move(lan_ip)) {}

void MdnsWatcher::start() {
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void MdnsWatcher::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  thread_.join();
}

void MdnsWatcher::run(std::stop_token stop) {
  // One check per period; a stop request ends the wait at once.
  while (sleep_unless_stopped(stop, kMdnsWatchPeriod)) {
    const std::string ip = lan_ip_();
    std::string previous;
    if (advertiser_.refresh(ip, previous)) print_refresh(previous, ip);
  }
  // Children started by this thread get their parent-death signal (SIGKILL) when it ends; stop
  // them with SIGTERM first so that they can withdraw the registration.
  advertiser_.stop();
}

}  // namespace corvalink
