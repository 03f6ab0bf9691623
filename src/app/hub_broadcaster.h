// The Live link's broadcaster, wired to the WebSocket hub.
#pragma once

#include "live/broadcaster.h"
#include "ws/hub.h"

namespace corvalink {

class HubBroadcaster final : public Broadcaster {
 public:
  explicit HubBroadcaster(WsHub& hub) : hub_(hub) {}
  void broadcast(const Json& message) override { hub_.broadcast(message); }
  std::size_t client_count() override { return hub_.count(); }

 private:
  WsHub& hub_;
};

}  // namespace corvalink
