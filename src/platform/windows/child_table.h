// The children start_child started and nobody has reaped yet, for the other users of their
// handles (the advertisement's tools, platform/mdns_spawn.h).
#pragma once

#include <sys/types.h>

namespace corvalink::win {

// True when the child `pid` has ended, which forgets it and closes its handle, or when it is none
// of ours (never started, or reaped already). Does not wait.
bool reap_child_if_ended(pid_t pid);

// Ends the child `pid` at once, without reaping it. False when it is none of ours.
bool terminate_child(pid_t pid);

}  // namespace corvalink::win
