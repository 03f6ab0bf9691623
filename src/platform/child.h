// Starting a child process, the one way the bridge does it: the child gets the default signal
// state (the bridge ignores SIGPIPE and its threads may block signals) and only standard input,
// output and error, so that no tool holds a phone's socket or the listener after the bridge lets
// go of them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvalink {

struct ChildCommand {
  std::vector<std::string> argv;  // argv[0] is the program's name
  std::string path;               // the executable; empty: argv[0] is looked up on PATH
  // Killed (SIGKILL) when the thread that started it ends, where the system offers it (Linux);
  // on Windows, when the bridge's process ends (a job object): for long-running tools started
  // from a thread that lives as long as the bridge, so that a crash or kill of the bridge leaves
  // none behind.
  bool dies_with_bridge = false;
};

// Forks and executes `command`; the child exits with status 1 when it cannot be executed. The
// child's id, or -1 when the fork failed (on Windows, also when the program cannot be started).
pid_t start_child(const ChildCommand& command);

// Waits for `pid` to end: its exit status, or -1 when it did not exit normally or cannot be
// waited for.
int wait_child(pid_t pid);

}  // namespace corvalink
