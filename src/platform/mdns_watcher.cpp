// The watcher loop. The LAN address is looked up outside g_mdns_mu (it enumerates interfaces);
// the check and the restart happen under it.
#include "platform/mdns_watcher.h"

#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "core/config.h"
#include "core/lan_ip.h"
#include "platform/mdns.h"

namespace {

void wait_one_period() {
  for (int i = 0; i < kMdnsWatchSteps && g_running.load(); ++i) std::this_thread::sleep_for(kMdnsWatchStep);
}

void print_refresh(const std::string& old_ip, const std::string& new_ip) {
  std::string line = kMdnsRefreshLine;
  line += old_ip.empty() ? kMdnsNoPreviousIp : old_ip;
  line += " -> " + new_ip + "\n";
  std::cout << line << std::flush;  // one write, so the line is never split by another thread's output
}

void run_watcher() {
  while (g_running.load()) {
    wait_one_period();
    if (!g_running.load()) break;
    const std::string ip = get_lan_ip();
    std::lock_guard lock(g_mdns_mu);
    // Shutdown may have stopped the advertisement while the address was looked up.
    if (!g_running.load()) break;
    if (mdns_running_locked() && ip == g_mdns_ip) continue;
    print_refresh(g_mdns_ip, ip);
    start_mdns_for_ip_locked(ip);
  }
  // Children started by this thread get their parent-death signal (SIGKILL) when it ends; stop
  // them with SIGTERM first so that they can withdraw the registration.
  std::lock_guard lock(g_mdns_mu);
  stop_mdns_locked();
}

}  // namespace

void start_mdns_watcher_thread() { std::thread(run_watcher).detach(); }
