// Child processes of the advertisement: started so that none can outlive the bridge, and
// stopped with SIGTERM and a short, bounded reap.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <vector>

#include "platform/mdns_command.h"

namespace corvalink {

inline constexpr int kMdnsReapAttempts = 10;
inline constexpr std::chrono::milliseconds kMdnsReapInterval{20};  // sleep after each attempt that finds one running

// Starts `command` as a child that dies with the bridge (platform/child.h). Returns the child's
// id, or -1 when the fork failed.
pid_t spawn_mdns_tool(const MdnsCommand& command);

// True when the child has ended (and is now reaped) or cannot be waited for.
bool mdns_child_gone(pid_t pid);

// Sends SIGTERM to each child, then reaps without blocking, kMdnsReapAttempts times at most. A
// child still running after that is left alone (it dies with the bridge, see above).
void terminate_mdns_children(std::vector<pid_t> children);

}  // namespace corvalink
