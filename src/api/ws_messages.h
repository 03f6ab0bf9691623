// What a client's text message asks for: the fast moves (faders, pans, sends, parameters,
// song position) and on-screen keys, each after the jam gate.
#pragma once

#include <memory>
#include <string>

#include "api/policy.h"
#include "api/services.h"
#include "live/volume_curve.h"
#include "ws/hub.h"

namespace corvalink {

// Who opened a session: the id it named, the jam secret it carried, and whether it is this
// machine's user. Its messages are judged on these as the jam state stands at each one.
struct WsSessionInfo {
  std::string claimed_id;
  std::string secret;
  bool loopback = false;
};

// Volume ceiling for everyone but the jam admin, so a musician cannot blast the master.
inline constexpr double kMemberVolumeCap = kUnityVolume;

// Handles one text payload; replies (pong, errors) go to `client` only.
void handle_ws_text(Services& services, const ApiPolicy& policy, const std::shared_ptr<WsClient>& client,
                    const WsSessionInfo& info, const std::string& text);

}  // namespace corvalink
