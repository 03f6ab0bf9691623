// What a stop request (Ctrl-C, SIGTERM, the console closing) touches. The only mutable globals of
// the bridge: a stop request's function cannot be handed an object, so the run flag and the
// listening socket it wakes must be reachable from it.
#pragma once

#include <atomic>

namespace corvalink {

// Cleared by the handler; the accept loop runs while it is set.
extern std::atomic<bool> g_running;
// The listening socket the handler shuts down (which wakes the blocked accept); -1 when none.
extern std::atomic<int> g_listen_fd;

// Stop requests routed to the handler; writes to closed sockets never end the bridge.
void install_signals();

}  // namespace corvalink
