// Starting the bridge for a test and waiting until it is ready.
#include "support/bridge.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "support/live_secret.h"

namespace testsupport {

namespace {

// The bridge built for Windows (its .exe), run under Wine in place of the one built here.
constexpr const char* kWindowsBridgeSwitch = "CORVALINK_TEST_BRIDGE_EXE";
constexpr const char* kWine = "/usr/bin/wine";

}  // namespace

bool bridge_is_windows() {
  const char* exe = std::getenv(kWindowsBridgeSwitch);
  return exe && *exe;
}

int port_from_ready_line(const std::string& line) {
  static const std::regex re(R"(http://[^ :]+:([0-9]+))");
  std::smatch m;
  return std::regex_search(line, m, re) ? std::stoi(m[1]) : 0;
}

Bridge::Bridge(BridgeOptions opts) {
  if (opts.home.empty()) {
    own_home_ = std::make_unique<TempDir>();
    home_ = own_home_->path();
  } else {
    home_ = opts.home;
  }
  // The secret every test's Live holds, unless the test sets HOME itself or its home has one.
  const bool home_is_tests = opts.env.count("HOME") || std::count(opts.unset_env.begin(), opts.unset_env.end(), "HOME");
  if (!home_is_tests && !std::filesystem::exists(home_ + "/.corvalink/live-secret")) write_live_secret(home_);
  ProcessOptions p;
  p.path = opts.executable.empty() ? bin_path("corvalink-bridge") : opts.executable;
  p.env = {{"HOME", home_},
           {"CORVALINK_PORT", "0"},
           {"CORVALINK_NO_BONJOUR", "1"},
           {"CORVALINK_NO_MIDI", "1"},
           {"CORVALINK_NO_UDP_PUSH", "1"}};
  for (const auto& [k, v] : opts.env) p.env[k] = v;
  p.unset_env = opts.unset_env;
  if (bridge_is_windows() && opts.executable.empty()) {
    p.args.insert(p.args.begin(), std::getenv(kWindowsBridgeSwitch));
    p.path = kWine;
    p.env["WINEDEBUG"] = "-all";  // Wine's own notes would drown the bridge's output
    if (const char* prefix = std::getenv("WINEPREFIX")) p.env["WINEPREFIX"] = prefix;
    // Wine gives Windows programs its own HOME-less environment; WINEHOME reaches them as HOME.
    if (p.env.count("HOME")) p.env["WINEHOME"] = p.env["HOME"];
  }
  proc_ = std::make_unique<Process>(p);
  auto line = proc_->wait_for_stdout(" ready on ");
  if (!line) {
    throw std::runtime_error("bridge did not get ready; stderr: " + proc_->stderr_text() +
                             " stdout: " + proc_->stdout_text());
  }
  ready_line_ = *line;
  port_ = port_from_ready_line(ready_line_);
}

}  // namespace testsupport
