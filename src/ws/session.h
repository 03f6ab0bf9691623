// The WebSocket session transport on "/ws": the 101 answer, then the client's frames until it
// leaves. What a text frame means is the caller's business.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ws/hub.h"

namespace corvalink {

// Client frames with a 64-bit length above this end the session.
inline constexpr unsigned long long kWsMaxPayload = 262144;  // 256 KiB

using WsTextHandler = std::function<void(const std::shared_ptr<WsClient>& client, const std::string& text)>;

// Answers the upgrade for `key` (the client's Sec-WebSocket-Key), joins the hub and reads
// frames until the client leaves, sends a close frame or a bad frame, or the socket is shut
// down. Runs on the connection's thread; the caller closes the socket when it returns.
void run_ws_session(int fd, const std::string& key, WsHub& hub, const WsTextHandler& on_text);

}  // namespace corvalink
