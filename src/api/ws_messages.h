// What a client's text message asks for: the fast moves (faders, pans, sends, parameters,
// song position) and on-screen keys, each after the jam gate under the rule its type declares.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/policy.h"
#include "api/services.h"
#include "api/ws_sessions.h"
#include "jam/jam_rule.h"
#include "live/volume_curve.h"
#include "ws/hub.h"

namespace corvalink {

// Volume ceiling for everyone but the jam admin, so a musician cannot blast the master.
inline constexpr double kMemberVolumeCap = kUnityVolume;

// A message type the session acts on and the jam rule it declares.
struct WsMessageRule {
  std::string_view t;
  const JamRule* jam;
};
std::vector<WsMessageRule> ws_message_rules();

// Handles one text payload; replies (pong, errors) go to `client` only.
void handle_ws_text(const RealtimeServices& services, const ApiPolicy& policy, const std::shared_ptr<WsClient>& client,
                    const WsSessionInfo& info, const std::string& text);

}  // namespace corvalink
