// One HTTP connection: read one request, answer it through the router. The body of every
// connection thread.
#pragma once

#include <cstddef>

#include "http/routes.h"

namespace corvalink {

// Limits of the front end.
inline constexpr int kSocketTimeoutMs = 5000;             // receive and send, per socket
inline constexpr std::size_t kRecvChunk = 4096;           // bytes per receive
inline constexpr std::size_t kHeadReserve = 2048;         // initial request buffer
inline constexpr std::size_t kMaxHeadBytes = 65536;       // without "\r\n\r\n" by then: dropped
inline constexpr unsigned long long kMaxBodyBytes = 4194304;  // 4 MiB; one byte more is refused

// Serves the request on `fd`; nothing escapes. The caller owns and closes the socket.
void handle_client(int fd, const Router& router);

}  // namespace corvalink
