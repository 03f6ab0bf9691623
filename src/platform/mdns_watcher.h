// The watcher thread that keeps the advertisement current: every few seconds it re-registers
// when the LAN address has changed or the registration child has died.
#pragma once

#include <chrono>

inline constexpr std::chrono::milliseconds kMdnsWatchStep{100};  // how soon the watcher notices shutdown
inline constexpr int kMdnsWatchSteps = 50;                       // steps per check: one check every 5 s
inline constexpr const char* kMdnsRefreshLine = "[corvalink-cpp] Bonjour refresh: ";
inline constexpr const char* kMdnsNoPreviousIp = "init";

// Starts the detached watcher; it runs until g_running is cleared.
void start_mdns_watcher_thread();
