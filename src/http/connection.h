// One HTTP connection: read one request, answer it, close. The body of every connection thread.
#pragma once

#include <cstddef>

// Limits of the front end.
inline constexpr int kSocketTimeoutMs = 5000;             // receive and send, per socket
inline constexpr std::size_t kRecvChunk = 4096;           // bytes per receive
inline constexpr std::size_t kHeadReserve = 2048;         // initial request buffer
inline constexpr std::size_t kMaxHeadBytes = 65536;       // without "\r\n\r\n" by then: dropped
inline constexpr unsigned long long kMaxBodyBytes = 4194304;  // 4 MiB; one byte more is refused

// Always closes fd and releases its slot in g_active_clients, also when an exception passes.
void handle_client(int fd);
