// The listening socket and the accept loop that gives each connection its own thread.
#pragma once

// At most this many connection threads at once; the next connection is closed unanswered.
inline constexpr int kMaxClients = 128;
inline constexpr int kListenBacklog = 64;

// Binds the wildcard IPv4 address on `port` and listens; stores the socket in g_listen_fd.
// Returns the bound port (the system's choice when `port` is 0), or -1 on failure.
int open_listener(int port);

// Runs on the main thread until g_running is cleared; then closes the listening socket.
void run_accept_loop();
