// Starting and stopping the advertisement's tools. Stopping is TerminateProcess: a console tool
// has no SIGTERM to catch, and nothing is lost by it, since dns-sd's registration lives in the
// Bonjour service, which withdraws it once the tool's connection to the service closes.
#include "platform/mdns_spawn.h"

#include <algorithm>
#include <thread>

#include "platform/child.h"
#include "platform/windows/child_table.h"

namespace corvalink {

pid_t spawn_mdns_tool(const MdnsCommand& command) {
  return start_child({command.argv, command.path, /*dies_with_bridge=*/true});
}

bool mdns_child_gone(pid_t pid) { return win::reap_child_if_ended(pid); }

void terminate_mdns_children(std::vector<pid_t> children) {
  std::erase_if(children, [](pid_t pid) { return pid <= 0; });
  for (pid_t pid : children) win::terminate_child(pid);
  for (int attempt = 0; attempt < kMdnsReapAttempts && !children.empty(); ++attempt) {
    std::erase_if(children, mdns_child_gone);
    if (!children.empty()) std::this_thread::sleep_for(kMdnsReapInterval);
  }
}

}  // namespace corvalink
