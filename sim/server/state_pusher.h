// Pushed state: every 50 ms compares the set with what it last told and sends what changed to
// 127.0.0.1:<port> as Live's control script does, whoever changed it (the bridge, another client
// of the command port, the smooth device), with made-up meters for the tracks that play.
#pragma once

#include <chrono>
#include <optional>
#include <thread>

#include "sim/commands/simulator.h"
#include "sim/push/push_view.h"
#include "sim/server/stop_signal.h"
#include "sim/server/udp_socket.h"

namespace corvalink::sim {

inline constexpr std::chrono::milliseconds kStatePushPeriod{50};  // the position and meter rate: 20 a second
inline constexpr std::chrono::seconds kSongHeartbeat{1};          // "song" at least this often

class StatePusher {
 public:
  StatePusher(Simulator& sim, StopSignal& stop, const UdpSocket& socket, int port) : sim_(sim), stop_(stop), socket_(socket), port_(port) {}
  ~StatePusher() { stop(); }
  StatePusher(const StatePusher&) = delete;
  StatePusher& operator=(const StatePusher&) = delete;

  void start();
  void stop();

 private:
  void loop();
  void tick(std::chrono::steady_clock::time_point now);

  Simulator& sim_;
  StopSignal& stop_;
  const UdpSocket& socket_;  // shared: every push leaves from the one port the bridge is told
  int port_;
  std::thread thread_;
  std::optional<PushView> told_;  // the set as last pushed
  std::chrono::steady_clock::time_point last_song_{};
  bool sounding_ = false;  // meters were above silence at the last tick
  long long next_seq_ = 1;
};

}  // namespace corvalink::sim
