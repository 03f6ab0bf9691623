// Starting and stopping the advertisement's tools.
#include "platform/mdns_spawn.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

#include "platform/child.h"

namespace corvalink {

pid_t spawn_mdns_tool(const MdnsCommand& command) {
  return start_child({command.argv, command.path, /*dies_with_bridge=*/true});
}

bool mdns_child_gone(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) != 0;
}

void terminate_mdns_children(std::vector<pid_t> children) {
  std::erase_if(children, [](pid_t pid) { return pid <= 0; });
  for (pid_t pid : children) ::kill(pid, SIGTERM);
  for (int attempt = 0; attempt < kMdnsReapAttempts && !children.empty(); ++attempt) {
    std::erase_if(children, mdns_child_gone);
    if (!children.empty()) std::this_thread::sleep_for(kMdnsReapInterval);
  }
}

}  // namespace corvalink
