// The Bonjour advertisement of the HTTP service: one registration child (two with Avahi) for
// the current LAN address, replaced when the address changes and restarted when it dies.
#pragma once

#include <mutex>
#include <string>

// Serialises starting, stopping and checking the children; `_locked` functions expect it held.
extern std::mutex g_mdns_mu;
// The address passed to the last started registration; empty before the first.
extern std::string g_mdns_ip;

// Replaces the advertisement with one for `ip` on g_http_port. A failed fork records nothing.
void start_mdns_for_ip_locked(const std::string& ip);

// Ends the advertisement: SIGTERM and a bounded reap. g_mdns_ip is kept.
void stop_mdns_locked();

// Reaps children that have ended; true while the whole registration is still running.
bool mdns_running_locked();
