// A running corvalink-bridge for end-to-end tests: its own HOME, a system-chosen port, no
// advertisement, and the port read back from its readiness line.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "support/http_client.h"
#include "support/process.h"


namespace testsupport {

struct BridgeOptions {
  std::map<std::string, std::string> env{};  // on top of the defaults below (and overriding them)
  std::vector<std::string> unset_env{};
  std::string executable{};                   // empty: the built bridge, or the one built for Windows
                                              // under Wine when CORVALINK_TEST_BRIDGE_EXE names it
  std::string home{};                         // empty: a fresh temporary HOME
};

// True when the tests start the bridge built for Windows, under Wine (CORVALINK_TEST_BRIDGE_EXE).
bool bridge_is_windows();

class Bridge {
 public:
  explicit Bridge(BridgeOptions opts = {});

  int port() const { return port_; }
  const std::string& home() const { return home_; }
  const std::string& ready_line() const { return ready_line_; }
  Process& process() { return *proc_; }

  HttpResponse get(const std::string& target, const std::map<std::string, std::string>& headers = {}) {
    return http_request(port_, "GET", target, headers);
  }
  HttpResponse post(const std::string& target, const std::string& body,
                    const std::map<std::string, std::string>& headers = {}) {
    return http_request(port_, "POST", target, headers, body);
  }

 private:
  std::unique_ptr<TempDir> own_home_;
  std::string home_;
  std::unique_ptr<Process> proc_;
  std::string ready_line_;
  int port_ = 0;
};

// The port at the end of "http://host:PORT" in a readiness line; 0 if none.
int port_from_ready_line(const std::string& line);

}  // namespace testsupport
