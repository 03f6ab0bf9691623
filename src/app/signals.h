// What a stop request (Ctrl-C, SIGTERM, the console closing) touches. The only mutable globals of
// the bridge: a stop request's function cannot be handed an object, so the run flag and the
// listening socket it wakes must be reachable from it.
#pragma once

#include <atomic>

#include "platform/stop_request.h"

namespace corvalink {

// Cleared by a stop request; the accept loop runs while it is set.
extern std::atomic<bool> g_running;
// The listening socket a stop request shuts down (which wakes every accept); -1 when none.
extern std::atomic<int> g_listen_fd;

// Stop requests routed to what clears g_running, for as long as the watch lives; writes to
// closed sockets never end the bridge.
StopRequestWatch watch_stop_requests();

}  // namespace corvalink
