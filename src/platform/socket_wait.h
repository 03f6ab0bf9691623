// Waiting on sockets: for bytes, for room to write, or for either together with a wake from
// another thread. The one place that knows the system's poll call.
#pragma once

namespace corvalink {

enum class Ready { kYes, kTimedOut, kFailed };

// Until `fd` has bytes to read, or has ended or failed (a receive then tells which), for at most
// `timeout_ms`.
Ready wait_readable(int fd, int timeout_ms);
// Until `fd` takes more bytes, for at most `timeout_ms`. kFailed also when the peer is gone.
Ready wait_writable(int fd, int timeout_ms);

// What one wait on a connection and its wake descriptor found.
struct SocketEvents {
  bool failed = false;    // the wait itself failed: the connection cannot be waited on any more
  bool timed_out = false;
  bool readable = false;  // bytes, the end of the stream or an error: a receive tells which
  bool woken = false;     // `wake_fd` was readable
};

// Waits up to `timeout_ms` for `fd` to be readable (or writable, when `want_write`) or for
// `wake_fd` (ignored when negative) to be readable. A wait cut short by a signal returns with
// nothing set.
SocketEvents wait_socket(int fd, bool want_write, int wake_fd, int timeout_ms);

}  // namespace corvalink
