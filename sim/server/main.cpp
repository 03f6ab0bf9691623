// corvalink-live-sim: Ableton Live's stand-in for the bridge. Loads a set, serves the control
// script's TCP commands and the smooth device's OSC datagrams, optionally pushes session state,
// and runs until it is asked to stop (Ctrl-C, SIGTERM).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "platform/stop_request.h"
#include "sim/commands/command_error.h"
#include "sim/data/demo_set.h"
#include "sim/server/options.h"
#include "sim/server/osc_input.h"
#include "sim/server/peer_opening.h"
#include "sim/server/pusher.h"
#include "sim/server/state_pusher.h"
#include "sim/commands/simulator.h"
#include "sim/server/tcp_server.h"

namespace {

using namespace corvalink;
using namespace corvalink::sim;

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

Json set_description(const Options& o) {
  if (!o.set_file.empty()) {
    std::ifstream in(o.set_file, std::ios::binary);
    if (!in) throw CommandError("cannot read " + o.set_file);
    std::stringstream text;
    text << in.rdbuf();
    try {
      return Json::parse(text.str());
    } catch (const std::exception& e) {
      throw CommandError(o.set_file + ": " + e.what());
    }
  }
  if (o.set == "demo") return demo_set_description();
  if (o.set == "empty") return empty_set_description();
  return generic_set_description(std::stoi(o.set));
}

int run(const Options& o) {
  // The stop is waited for below; every thread started from here on leaves it to this one.
  hold_stop_requests();

  Simulator sim;
  try {
    sim.load(set_description(o));
  } catch (const std::exception& e) {
    std::cerr << "corvalink-live-sim: " << e.what() << "\n";
    return kExitFailure;
  }
  if (o.smooth_device) {
    const Json reply = sim.command("sim_smooth_device", JsonObject{{"on", true}, {"track", o.smooth_track}});
    if (reply.at("status").as_string() != "success") {
      std::cerr << "corvalink-live-sim: --smooth-track: " << reply.at("message").as_string() << "\n";
      return kExitUsage;
    }
  }

  StopSignal stop;
  std::unique_ptr<UdpSocket> push_socket;
  std::unique_ptr<TcpServer> tcp;
  OscInput osc(sim, stop);
  std::unique_ptr<Pusher> pusher;
  std::unique_ptr<StatePusher> state_pusher;
  int tcp_port = 0, udp_port = 0;
  try {
    // Pushes leave from one bound port, which the bridge learns at its opening and alone trusts.
    int push_from = 0;
    if (o.push_rate > 0.0 || o.push) {
      push_socket = std::make_unique<UdpSocket>();
      push_from = push_socket->bind(0);
    }
    tcp = std::make_unique<TcpServer>(sim, stop, live_secret_path_from_environment(), push_from);
    tcp_port = tcp->listen(o.port);
    udp_port = osc.bind(o.udp_port);
    if (o.push_rate > 0.0) pusher = std::make_unique<Pusher>(sim, stop, *push_socket, o.push_port, o.push_rate);
    if (o.push) state_pusher = std::make_unique<StatePusher>(sim, stop, *push_socket, o.push_port);
  } catch (const std::exception& e) {
    std::cerr << "corvalink-live-sim: " << e.what() << "\n";
    return kExitFailure;
  }
  tcp->start();
  osc.start();
  if (pusher) pusher->start();
  if (state_pusher) state_pusher->start();

  std::printf("[corvalink-live-sim] ready on 127.0.0.1:%d (udp %d, set %s, %d tracks)\n", tcp_port, udp_port,
              sim.set_name().c_str(), sim.track_count());
  std::fflush(stdout);

  wait_for_stop_request();
  stop.request();
  if (pusher) pusher->stop();
  if (state_pusher) state_pusher->stop();
  osc.stop();
  tcp->stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) {
    std::cerr << "corvalink-live-sim: " << parsed.error << "\n\n" << usage();
    return kExitUsage;
  }
  if (parsed.options.help) {
    std::cout << usage();
    return 0;
  }
  return run(parsed.options);
}
