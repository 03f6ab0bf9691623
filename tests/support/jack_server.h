// The JACK server of a test: jackd with the dummy driver (no sound hardware, no realtime) under
// a name of its own, one test at a time on the machine, and the JACK command-line clients.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"


namespace testsupport {

// What a command-line client printed and how it ended.
struct ToolRun {
  int status = -1;  // -1 when it did not end within the time-out
  std::string out;
  std::string err;
};

class JackServer {
 public:
  // Waits for the machine's test JACK server to be free, starts jackd and waits until clients
  // can connect; throws std::runtime_error with jackd's output when it does not come up.
  JackServer();
  // Asks jackd to stop so it removes its shared memory; Process SIGKILLs it if it lingers.
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  const std::string& name() const { return name_; }
  // The environment a client needs to reach this server (and no other).
  std::map<std::string, std::string> env() const { return {{"JACK_DEFAULT_SERVER", name_}}; }

  // Runs a JACK tool (found in PATH) to its end.
  ToolRun run(const std::string& tool, const std::vector<std::string>& args = {});
  // Starts a long-running JACK tool; killed when the returned Process is destroyed.
  std::unique_ptr<Process> start(const std::string& tool, const std::vector<std::string>& args = {});

  // What jackd has printed so far, for failure messages.
  std::string log();

  // Full names of the ports that exist now.
  std::vector<std::string> ports();
  // Waits until a port whose full name ends with `suffix` exists; returns its full name.
  std::optional<std::string> wait_for_port(const std::string& suffix,
                                           std::chrono::milliseconds timeout = 20s);

 private:
  // The machine-wide right to run the test JACK server, an flock the kernel drops if the test
  // process dies.
  class ServerLock {
   public:
    ServerLock();  // waits while another test holds it; throws if that lasts too long
    ~ServerLock();
    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;

   private:
    int fd_ = -1;
  };

  std::unique_ptr<ServerLock> lock_;
  std::string name_;
  std::unique_ptr<Process> jackd_;
};

// Absolute path of an executable found in PATH; empty when there is none.
std::string find_in_path(const std::string& name);

}  // namespace testsupport
