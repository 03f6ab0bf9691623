// Writing a message held in two buffers (an answer's head and body) with one system call, so
// that it leaves in as few segments as its size allows and the body is never copied.
#pragma once

#include <chrono>
#include <string_view>

namespace corvalink {

// Sends `first` then `second` as one stream, never raising SIGPIPE, repeating only for what a
// partial write left. Waits for room no longer than the socket's send time-out at a time (as a
// blocking send would) and never past `deadline`. True when everything was written.
bool send_both(int fd, std::string_view first, std::string_view second,
               std::chrono::steady_clock::time_point deadline);

}  // namespace corvalink
