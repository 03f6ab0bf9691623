// The WebSocket session transport on "/ws": the 101 answer, then the client's frames until it
// leaves. What a text frame means is the caller's business.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ws/frame_reader.h"
#include "ws/hub.h"

namespace corvalink {

// After the bridge's close frame, how long the session keeps reading (and discarding) before the
// socket is closed: closing with unread bytes would answer with a reset, which may destroy the
// close frame in the client's buffer before it is read.
inline constexpr int kWsCloseLingerMs = 1000;

using WsTextHandler = std::function<void(const std::shared_ptr<WsClient>& client, const std::string& text)>;
// Told the client once it has joined the hub, before any of its frames is read.
using WsJoinHandler = std::function<void(const std::shared_ptr<WsClient>& client)>;

// Answers the upgrade for `key` (the client's Sec-WebSocket-Key), joins the hub and reads
// frames until the client leaves, goes quiet for kWsIdleTimeoutS (closed with 1001), falls too
// far behind the frames sent to it (closed with 1008), or the socket is shut down (as a failed
// write to it does). Meanwhile it writes out whatever the client's queue holds. Fragmented
// messages are reassembled; a close frame is answered with a close frame, and a frame that breaks
// the protocol with a close frame naming why. Runs on the connection's thread; the caller closes
// the socket when it returns.
void run_ws_session(int fd, const std::string& key, WsHub& hub, const WsTextHandler& on_text,
                    const WsJoinHandler& on_join = {});

}  // namespace corvalink
