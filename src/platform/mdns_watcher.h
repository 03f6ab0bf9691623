// MdnsWatcher: the thread that keeps the advertisement current. Every few seconds it
// re-registers when the LAN address has changed or the registration child has died.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/mdns.h"

namespace corvalink {

inline constexpr std::chrono::seconds kMdnsWatchPeriod{5};
inline constexpr const char* kMdnsRefreshLine = "[corvalink-cpp] Bonjour refresh: ";
inline constexpr const char* kMdnsNoPreviousIp = "init";

class MdnsWatcher {
 public:
  // `lan_ip` looks up the current address (get_lan_ip outside tests).
  MdnsWatcher(MdnsAdvertiser& advertiser, std::function<std::string()> lan_ip);
  ~MdnsWatcher() { stop(); }
  MdnsWatcher(const MdnsWatcher&) = delete;
  MdnsWatcher& operator=(const MdnsWatcher&) = delete;

  void start();
  // Stops and joins the thread, which withdraws the advertisement on its way out.
  void stop();

 private:
  void run(std::stop_token stop);

  MdnsAdvertiser& advertiser_;
  std::function<std::string()> lan_ip_;
  std::jthread thread_;
};

}  // namespace corvalink
