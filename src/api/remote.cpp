// The remote's table of command lines and the route that runs them. The request only picks a
// line; nothing it sends goes into one.
#include "api/remote.h"

#include <string>
#include <vector>

#include "api/fields.h"
#include "api/keystrokes.h"
#include "platform/shell.h"

namespace corvalink {

namespace {

struct RemoteScript {
  std::string_view action;
  std::string line;
};

// Seconds between bringing Live to the front and typing one of its shortcuts on the remote.
constexpr std::string_view kShortcutDelay = "0.12";

std::string live_keys(std::string_view key, std::string_view modifiers = "") {
  return live_shortcut_line(keystroke_statement(key, modifiers), kShortcutDelay);
}

// Built once, from constants only.
const std::vector<RemoteScript>& scripts() {
  static const std::vector<RemoteScript> table = {
      {"save", live_keys("s", "command down")},
      {"save_as", live_keys("s", "command down, shift down")},
      {"new_set", live_keys("n", "command down")},
      {"consolidate", live_keys("j", "command down")},
      {"split", live_keys("e", "command down")},
      {"group", live_keys("g", "command down")},
      {"reverse", live_keys("r")},
      {"dup_time", live_keys("d", "command down, shift down")},
      {"freeze", live_keys("f", "command down, option down, shift down")},
      {"export_audio", live_keys("r", "command down, shift down")},
      {"toggle_view", live_shortcut_line(key_code_statement(48), kShortcutDelay)},
      {"focus_live", osascript_line({kActivateLive})},
      {"switch_app", osascript_line({key_code_statement(48, "command down")})},
      {"vol_down", osascript_line({"set v to output volume of (get volume settings)", "set volume output volume (v - 10)"})},
      {"vol_up", osascript_line({"set v to output volume of (get volume settings)", "set volume output volume (v + 10)"})},
      {"vol_mute", osascript_line({"set m to output muted of (get volume settings)", "set volume output muted (not m)"})},
      {"media_toggle", osascript_line({"if application \"Spotify\" is running then tell application \"Spotify\" to playpause",
                                       "if application \"Music\" is running then tell application \"Music\" to playpause"})},
      {"key_tab", osascript_line({key_code_statement(48)})},
      {"key_enter", osascript_line({key_code_statement(36)})},
      {"key_esc", osascript_line({key_code_statement(53)})},
      {"key_dont_save", osascript_line({keystroke_statement("d", "command down")})},
  };
  return table;
}

constexpr std::string_view kUnknownAction = "Action télécommande inconnue";
constexpr const char* kJournalPrefix = "Télécommande Mac : ";

}  // namespace

std::string_view remote_command_line(std::string_view action) {
  for (const RemoteScript& s : scripts()) {
    if (s.action == action) return s.line;
  }
  return {};
}

Reply post_remote(Journal& journal, Request& req) {
  const std::string action = text_field(req.body, "action");
  const std::string_view line = remote_command_line(action);
  if (line.empty()) return error_reply(400, kUnknownAction);
  if (run_shell(std::string(line)) != 0) return error_reply(500, kAccessibilityMessage);
  journal.log_journal("remote", kJournalPrefix + action, "");
  Json result = Json::object();
  result["action"] = action;
  result["done"] = true;
  return ok_result(std::move(result));
}

}  // namespace corvalink
