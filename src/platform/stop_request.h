// Stop requests from the user or the system (Ctrl-C, a termination signal, the console closing),
// for an orderly stop; and writes to a closed connection that never end the program.
#pragma once

namespace corvalink {

// Calls `on_stop` at each stop request, on a thread of its own; called before any other thread
// starts, so that every thread leaves stop requests to that one. `on_stop` must touch only
// lock-free atomics and call shutdown_both: it runs beside every other thread, at any moment.
// Writes to a closed socket no longer raise SIGPIPE.
void on_stop_request(void (*on_stop)());

// For a program whose main thread waits for the stop: called before any thread starts, it keeps
// stop requests from interrupting this thread and every thread started after it.
void hold_stop_requests();
// Blocks until a stop request comes (hold_stop_requests first).
void wait_for_stop_request();

}  // namespace corvalink
