// The list of commands that change what the set holds, by name, and by action for the two
// commands whose "action" decides.
#include "live/sent_once.h"

#include <algorithm>
#include <iterator>

#include "live/live_protocol.h"

namespace corvalink {

namespace {

constexpr std::string_view kAlwaysAddOrRemove[] = {
    live_cmd::kCreateMidiTrack,   live_cmd::kCreateAudioTrack,     live_cmd::kCreateReturnTrack,
    live_cmd::kDuplicateTrack,    live_cmd::kDeleteTrack,          live_cmd::kDeleteDevice,
    live_cmd::kLoadBrowserItem,   live_cmd::kLoadDrumPad,          live_cmd::kStoreRackVariation,
    live_cmd::kCreateClip,        live_cmd::kDeleteClip,           live_cmd::kDuplicateClip,
    live_cmd::kDoubleClip,        live_cmd::kCaptureMidi,          live_cmd::kCopySceneToArrangement,
    live_cmd::kCreateArrangementClip, live_cmd::kDuplicateArrangementClip,
    live_cmd::kDeleteArrangementClip, live_cmd::kUndo,             live_cmd::kRedo,
};

// Commands that add or remove only for some of their actions (the script's names, aliases
// included); their other actions (fire, select, jump, rename...) are safe to send again.
struct ByAction {
  std::string_view command;
  std::string_view actions[5];
};

constexpr ByAction kAddOrRemoveByAction[] = {
    {live_cmd::kSceneAction, {"create", "insert", "add", "duplicate", "delete"}},
    {live_cmd::kJumpToCue, {"toggle", "add", "delete"}},
};

bool listed(std::string_view name, const auto& list) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

}  // namespace

bool adds_or_removes(std::string_view type, const Json& params) {
  if (listed(type, kAlwaysAddOrRemove)) return true;
  for (const ByAction& rule : kAddOrRemoveByAction) {
    if (rule.command != type) continue;
    const Json& action = params.at(live_key::kAction);
    return action.is_string() && listed(std::string_view(action.as_string()), rule.actions);
  }
  return false;
}

}  // namespace corvalink
