// One WebSocket session on "/ws": handshake, then the client's frames until it leaves.
#pragma once

#include <string>

#include "http/request.h"

// Client frames with a 64-bit length above this end the session.
inline constexpr unsigned long long kWsMaxPayload = 262144;  // 256 KiB

// Runs on the HTTP connection's thread; the caller closes the socket when it returns.
void handle_ws(int fd, const HeaderMap& headers, const std::string& query);
