// The smooth device's input: a UDP listener on 127.0.0.1 that decodes each datagram as one OSC
// message and applies it to the set.
#pragma once

#include <thread>

#include "sim/commands/simulator.h"
#include "sim/server/stop_signal.h"
#include "sim/server/udp_socket.h"

namespace corvalink::sim {

class OscInput {
 public:
  OscInput(Simulator& sim, StopSignal& stop) : sim_(sim), stop_(stop) {}
  ~OscInput() { stop(); }
  OscInput(const OscInput&) = delete;
  OscInput& operator=(const OscInput&) = delete;

  int bind(int port) { return socket_.bind(port); }  // returns the bound port; throws
  void start();
  void stop();  // idempotent; returns once the thread has ended

 private:
  void loop();

  Simulator& sim_;
  StopSignal& stop_;
  UdpSocket socket_;
  std::thread thread_;
};

}  // namespace corvalink::sim
