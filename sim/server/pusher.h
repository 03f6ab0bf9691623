// Pushed state: sends the session-info object as one UDP datagram to 127.0.0.1:<port> at a fixed
// rate, as a companion program in Live would.
#pragma once

#include <thread>

#include "sim/commands/simulator.h"
#include "sim/push/push_messages.h"
#include "sim/server/stop_signal.h"
#include "sim/server/udp_socket.h"

namespace corvalink::sim {

inline constexpr double kMaxPushRate = 1000.0;  // datagrams per second

class Pusher {
 public:
  Pusher(Simulator& sim, StopSignal& stop, const UdpSocket& socket, int port, double rate_hz)
      : sim_(sim), stop_(stop), socket_(socket), port_(port), rate_hz_(rate_hz) {}
  ~Pusher() { stop(); }
  Pusher(const Pusher&) = delete;
  Pusher& operator=(const Pusher&) = delete;

  void start();
  void stop();

 private:
  void loop();

  Simulator& sim_;
  StopSignal& stop_;
  const UdpSocket& socket_;  // shared: every push leaves from the one port the bridge is told
  int port_;
  double rate_hz_;
  std::thread thread_;
};

// The session info as pushed: the lists that can grow with the set are left out when the whole
// object would not fit in one datagram the bridge reads.
std::string push_payload(Json session);

}  // namespace corvalink::sim
