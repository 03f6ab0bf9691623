// The UDP push thread: a local companion program may push Live's state as JSON datagrams; each
// object is relayed to every WebSocket client, and while they flow the telemetry poller rests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/config.h"
#include "json/json.h"

inline constexpr const char* kUdpPushHost = "127.0.0.1";  // only local senders can reach it
inline constexpr int kUdpPushPort = 9879;
inline constexpr std::size_t kUdpPushMaxDatagram = 8191;  // bytes read per datagram; longer ones are cut
inline constexpr std::chrono::milliseconds kUdpPushRecvTimeout{500};  // bounds how long shutdown waits
// Moves the listener off kUdpPushPort, so that tests can run side by side.
inline constexpr const char* kUdpPushPortVariable = "CORVALINK_PUSH_PORT";

// Steady-clock seconds of the last pushed datagram that held a JSON object; 0 before the first.
extern std::atomic<double> g_last_udp_push_ts;

// The port to listen on: kUdpPushPort unless the variable above is set (atoi, like every port).
int udp_push_port(const EnvLookup& env);

// The object a datagram carries; nullopt for anything else (arrays, scalars, text that is not JSON).
std::optional<Json> pushed_object(std::string_view datagram);

// Starts the detached push thread on `port`; it ends silently if it cannot bind, else runs
// until g_running is cleared.
void start_udp_push_thread(int port);
