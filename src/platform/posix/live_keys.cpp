// macOS and Linux: osascript types Live's shortcuts (api/keystrokes.h), never the bridge.
#include "platform/live_keys.h"

namespace corvalink {

bool types_live_shortcuts() { return false; }

KeysResult type_into_live(const KeyChord&, std::chrono::milliseconds) { return KeysResult::kUnsupported; }

}  // namespace corvalink
