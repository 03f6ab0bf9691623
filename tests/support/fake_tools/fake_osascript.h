// The fake osascript of this folder as a test uses it: installed alone in a fresh directory put
// first on the bridge's PATH; each run's arguments read back from its log.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace testsupport {

class FakeOsascript {
 public:
  FakeOsascript() {
    namespace fs = std::filesystem;
    fs::create_directory(bin_dir());
    const fs::path target = bin_dir() + "/osascript";
    fs::copy_file(fs::path(__FILE__).parent_path() / "osascript", target);
    fs::permissions(target, fs::perms::owner_all, fs::perm_options::add);
  }

  std::string bin_dir() const { return dir_.path() + "/bin"; }
  std::string log_path() const { return dir_.path() + "/runs.log"; }

  // Environment for the bridge: the tool first on PATH, its log, and the status it exits with.
  std::map<std::string, std::string> env(int exit_status = 0) const {
    const char* path = std::getenv("PATH");
    return {{"PATH", bin_dir() + ":" + (path ? path : "/usr/bin:/bin")},
            {"FAKE_OSASCRIPT_LOG", log_path()},
            {"FAKE_OSASCRIPT_STATUS", std::to_string(exit_status)}};
  }

  // The arguments of every run so far, oldest first (argv[0] left out).
  std::vector<std::vector<std::string>> runs() const {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(log_path());
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> args;
      std::stringstream fields(line);
      std::string field;
      std::getline(fields, field, '\t');  // the tool's own name
      while (std::getline(fields, field, '\t')) args.push_back(field);
      out.push_back(args);
    }
    return out;
  }

 private:
  TempDir dir_;
};

}  // namespace testsupport
