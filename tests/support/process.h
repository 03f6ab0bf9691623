// Runs a real executable for a test: environment, captured output, readiness wait, signals, exit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>


namespace testsupport {

using namespace std::chrono_literals;

struct ProcessOptions {
  std::string path;                           // executable
  std::vector<std::string> args;              // without argv[0]
  std::map<std::string, std::string> env;     // set on top of a minimal environment
  std::vector<std::string> unset_env;         // removed even if the minimal environment has them
  std::string cwd;                            // empty: the test's working directory
};

class Process {
 public:
  explicit Process(ProcessOptions opts);
  ~Process();  // SIGKILLs a child still running
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Waits until a line of standard output contains `needle`; returns that line.
  std::optional<std::string> wait_for_stdout(const std::string& needle,
                                             std::chrono::milliseconds timeout = 20s);
  // Waits until standard error contains `needle`.
  bool wait_for_stderr(const std::string& needle, std::chrono::milliseconds timeout = 20s);

  void signal(int sig);
  // Exit status (or 128 + signal number); nullopt if it has not ended within the time-out.
  // Once it has ended, its output has been read to the end too (unless a process it started
  // still holds the pipes open, which is waited for only briefly).
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 20s);
  bool running();

  std::string stdout_text();
  std::string stderr_text();
  pid_t pid() const { return pid_; }

 private:
  void pump(int fd, std::string* sink);
  void wait_drained();
  std::optional<std::string> stdout_line_with(const std::string& needle);

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::mutex mu_;
  std::condition_variable drained_cv_;
  int pumps_done_ = 0;  // reader threads that reached the end of their pipe
  std::string out_, err_;
  std::thread out_thread_, err_thread_;
};

// A fresh directory under /tmp, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Path of a built executable (bin/ of the build tree).
std::string bin_path(const std::string& name);

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_tcp_port();
// A UDP port on 127.0.0.1 that was free a moment ago.
int free_udp_port();

}  // namespace testsupport
