// Test helpers for corvalink-live-sim: a command-channel client that reads replies the way the
// bridge does, a running simulator process with its ports, and OSC/UDP helpers.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "support/http_client.h"
#include "support/process.h"

namespace testsupport {
using namespace corvalink;
}  // namespace testsupport

namespace testsupport {

// One TCP connection to the simulator's command port.
class SimConnection {
 public:
  // Opens as the bridge does (proving kTestLiveSecret) unless `prove` is false, for tests of
  // what an unproven peer meets.
  explicit SimConnection(int port, bool prove = true);

  bool send_raw(const std::string& bytes) { return socket_.send(bytes); }
  // Reads one reply: a line of compact JSON, as the wire ends each reply with "\n", however the
  // bytes arrive; bytes after it wait for the next call. Nullopt when the peer closes or the
  // time-out passes first. `raw` receives the reply's bytes, or those of one that never ended.
  std::optional<Json> read_reply(std::chrono::milliseconds timeout = 10s, std::string* raw = nullptr);
  // Sends {"params","type"} compactly (as the bridge does) and reads the reply.
  std::optional<Json> request(const std::string& type, const Json& params = Json::object());
  // The reply's "result" of a command that must succeed; fails the test otherwise.
  Json result(const std::string& type, const Json& params = Json::object());
  Socket& socket() { return socket_; }
  // The hello and the proof of `secret`; the push port the peer announced, or nullopt (with the
  // peer's error in `error`, when it gave one) when the opening failed.
  std::optional<int> prove(const std::string& secret, std::string* error = nullptr);

 private:
  Socket socket_;
  std::string pending_;  // read past the last reply returned
};

class ScriptLive;

// The simulator started with --port 0 --udp-port 0 plus `args`, ready to use, pushing nothing
// unless `args` name a --push-port; the control script in its place when CORVALINK_TEST_LIVE=script
// (support/script_live.h), or the simulator built for Windows under Wine when
// CORVALINK_TEST_SIM_EXE names its .exe.
class SimProcess {
 public:
  explicit SimProcess(std::vector<std::string> args = {});
  // Stops it with SIGTERM so that it removes its sample files.
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  int tcp_port() const { return tcp_port_; }
  int udp_port() const { return udp_port_; }
  const std::string& ready_line() const { return ready_line_; }
  // Its HOME, which holds the secret the bridge proves (kTestLiveSecret).
  const std::string& home() const { return home_.path(); }
  Process& process();
  // A command on a fresh connection; its "result", failing the test when it is an error.
  Json result(const std::string& type, const Json& params = Json::object());

 private:
  TempDir home_;  // holds the test secret, which the bridges of the tests prove
  std::unique_ptr<Process> proc_;
  std::unique_ptr<ScriptLive> script_;
  std::string ready_line_;
  int tcp_port_ = 0;
  int udp_port_ = 0;
};

// Ports from "[corvalink-live-sim] ready on 127.0.0.1:<tcp> (udp <udp>, ...": {0, 0} if absent.
std::pair<int, int> sim_ports_from_ready_line(const std::string& line);

// An OSC message with int ('i') and float ('f') arguments, in the smooth device's encoding.
struct SimOscArg {
  char tag;
  double value;
};
std::string sim_osc_bytes(const std::string& address, const std::vector<SimOscArg>& args);

// Sends one datagram to 127.0.0.1:`port`.
bool sim_send_udp(int port, const std::string& bytes);

// Polls `condition` until it holds or `timeout` passes; returns its last value.
template <typename F>
bool sim_eventually(F condition, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

}  // namespace testsupport
