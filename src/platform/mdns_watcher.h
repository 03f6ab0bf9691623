// MdnsWatcher: the thread that keeps the advertisement current. It starts it, then every few
// seconds re-registers when the LAN address has changed or the registration is down. What keeps
// failing at the same address is tried again less and less often, and said once.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/mdns.h"

namespace corvalink {

inline constexpr std::chrono::seconds kMdnsWatchPeriod{5};
// The longest wait between two tries at an address where the advertisement keeps failing, in
// periods (five minutes).
inline constexpr int kMdnsRetryMaxPeriods = 60;
inline constexpr const char* kMdnsRefreshLine = "[corvalink-cpp] Bonjour refresh: ";
inline constexpr const char* kMdnsNoPreviousIp = "init";
inline constexpr const char* kMdnsLogPrefix = "[corvalink-cpp] ";
inline constexpr const char* kMdnsKeepsStoppingLine =
    "Bonjour: the registration tool keeps stopping; it is tried again less and less often";

class MdnsWatcher {
 public:
  // `lan_ip` looks up the current address (get_lan_ip outside tests).
  MdnsWatcher(MdnsAdvertiser& advertiser, std::function<std::string()> lan_ip);
  ~MdnsWatcher() { stop(); }
  MdnsWatcher(const MdnsWatcher&) = delete;
  MdnsWatcher& operator=(const MdnsWatcher&) = delete;

  // Starts the advertisement for the current address on the calling thread, then the watch.
  void start();
  // Stops and joins the thread, which withdraws the advertisement on its way out.
  void stop();

 private:
  void run(std::stop_token stop);
  // Reports what a start did and sets how many checks pass before the same address is tried again.
  void after(MdnsAdvertiser::Outcome outcome, const std::string& previous, const std::string& ip, bool same_address);

  MdnsAdvertiser& advertiser_;
  std::function<std::string()> lan_ip_;
  // Touched by start() before the thread runs, then by the thread alone.
  std::string ip_;          // the address last tried
  int failures_ = 0;        // tries in a row at that address that found the advertisement down
  int checks_to_skip_ = 0;  // before the next try at that address
  bool said_unavailable_ = false;
  bool said_stopping_ = false;
  std::jthread thread_;
};

}  // namespace corvalink
