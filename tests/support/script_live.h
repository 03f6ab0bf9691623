// The control script on its stand-in of Live, run in place of corvalink-live-sim when
// CORVALINK_TEST_LIVE=script: scripts/live-script-standin.sh as a process, behind a recorder on
// loopback that passes every command through and keeps the simulator's command log ("sim_log",
// "sim_reset_log"), so that tests reading which commands the bridge sent run unchanged. The
// script has no other test commands (faults, set loading, the smooth device): those get an
// error reply, and tests that need them are left out of script runs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "support/process.h"

namespace testsupport {
using namespace corvalink;

// True when the environment asks for the control script instead of the simulator.
bool live_is_script();

class ScriptLive {
 public:
  // `args` are the simulator's: "--set N" passes through, anything else throws. The stand-in runs
  // with HOME=`home`, where it finds the secret the bridge proves.
  ScriptLive(const std::vector<std::string>& args, const std::string& home);
  ~ScriptLive();
  ScriptLive(const ScriptLive&) = delete;
  ScriptLive& operator=(const ScriptLive&) = delete;

  int tcp_port() const { return listen_port_; }  // the recorder's
  int udp_port() const { return udp_port_; }     // the stand-in smooth device's
  const std::string& ready_line() const { return ready_line_; }
  Process& process() { return *proc_; }

 private:
  void accept_loop();
  void serve(int client_fd);
  // The reply to a "sim_" command, answered here and never passed on.
  Json control_reply(const std::string& type, const Json& params);

  std::unique_ptr<Process> proc_;
  std::string ready_line_;
  int script_port_ = 0;
  int udp_port_ = 0;
  int listen_fd_ = -1;
  int listen_port_ = 0;
  std::atomic<bool> running_{true};
  std::thread acceptor_;
  std::mutex mu_;  // guards the three below
  std::vector<std::thread> sessions_;
  std::vector<int> open_fds_;
  Json log_ = Json::array();
};

}  // namespace testsupport
