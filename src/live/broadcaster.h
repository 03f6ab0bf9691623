// How the Live link tells clients what happened, without knowing who they are: the composition
// root wires this to the WebSocket hub.
#pragma once

#include <cstddef>

#include "json/json.h"

namespace corvalink {

class Broadcaster {
 public:
  virtual ~Broadcaster() = default;
  // One message to every connected client; failures are the broadcaster's own business.
  virtual void broadcast(const Json& message) = 0;
  virtual std::size_t client_count() = 0;
};

}  // namespace corvalink
