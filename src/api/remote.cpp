// The remote's table of command lines and the route that runs them. The request only picks a
// line; nothing it sends goes into one.
#include "api/remote.h"

#include <string>

#include "api/fields.h"
#include "api/keystrokes.h"
#include "platform/shell.h"

namespace corvalink {

namespace {

#define CORVALINK_LIVE_FRONT "osascript -e 'tell application id \"com.ableton.live\" to activate' -e 'delay 0.12' "
#define CORVALINK_QUIET " >/dev/null 2>&1"

struct RemoteScript {
  std::string_view action;
  std::string_view line;
};

// Live's shortcuts bring Live to the front first and wait 0.12 s so the keys reach it.
constexpr RemoteScript kScripts[] = {
    {"save", CORVALINK_LIVE_FRONT "-e 'tell application \"System Events\" to keystroke \"s\" using {command down}'" CORVALINK_QUIET},
    {"save_as", CORVALINK_LIVE_FRONT "-e 'tell application \"System Events\" to keystroke \"s\" using {command down, shift down}'" CORVALINK_QUIET},
    {"new_set", CORVALINK_LIVE_FRONT "-e 'tell application \"System Events\" to keystroke \"n\" using {command down}'" CORVALINK_QUIET},
    {"consolidate", CORVALINK_LIVE_FRONT "-e 'tell application \"System Events\" to keystroke \"j\" using {command down}'" CORVALINK_QUIET},
    {"split", CORVALINK_LIVE_FRONT "-e 'tell application \"System Events\" to keystroke \"e\" using {command down}'" CORVALINK_QUIET},
    {"group", CORVALINK_LIVE_FRONT "-e 'tell application \"System Events\" to keystroke \"g\" using {command down}'" CORVALINK_QUIET},
    {"reverse", CORVALINK_LIVE_FRONT "-e 'tell application \"System Events\" to keystroke \"r\"'" CORVALINK_QUIET},
    {"dup_time", CORVALINK_LIVE_FRONT "-e 'tell application \"System Events\" to keystroke \"d\" using {command down, shift down}'" CORVALINK_QUIET},
    {"freeze", CORVALINK_LIVE_FRONT "-e 'tell application \"System Events\" to keystroke \"f\" using {command down, option down, shift down}'" CORVALINK_QUIET},
    {"export_audio", CORVALINK_LIVE_FRONT "-e 'tell application \"System Events\" to keystroke \"r\" using {command down, shift down}'" CORVALINK_QUIET},
    {"toggle_view", CORVALINK_LIVE_FRONT "-e 'tell application \"System Events\" to key code 48'" CORVALINK_QUIET},
    {"focus_live", "osascript -e 'tell application id \"com.ableton.live\" to activate'" CORVALINK_QUIET},
    {"switch_app", "osascript -e 'tell application \"System Events\" to key code 48 using {command down}'" CORVALINK_QUIET},
    {"vol_down", "osascript -e 'set v to output volume of (get volume settings)' -e 'set volume output volume (v - 10)'" CORVALINK_QUIET},
    {"vol_up", "osascript -e 'set v to output volume of (get volume settings)' -e 'set volume output volume (v + 10)'" CORVALINK_QUIET},
    {"vol_mute", "osascript -e 'set m to output muted of (get volume settings)' -e 'set volume output muted (not m)'" CORVALINK_QUIET},
    {"media_toggle",
     "osascript -e 'if application \"Spotify\" is running then tell application \"Spotify\" to playpause' "
     "-e 'if application \"Music\" is running then tell application \"Music\" to playpause'" CORVALINK_QUIET},
    {"key_tab", "osascript -e 'tell application \"System Events\" to key code 48'" CORVALINK_QUIET},
    {"key_enter", "osascript -e 'tell application \"System Events\" to key code 36'" CORVALINK_QUIET},
    {"key_esc", "osascript -e 'tell application \"System Events\" to key code 53'" CORVALINK_QUIET},
    {"key_dont_save", "osascript -e 'tell application \"System Events\" to keystroke \"d\" using {command down}'" CORVALINK_QUIET},
};

#undef CORVALINK_LIVE_FRONT
#undef CORVALINK_QUIET

constexpr std::string_view kUnknownAction = "Action télécommande inconnue";
constexpr const char* kJournalPrefix = "Télécommande Mac : ";

}  // namespace

std::string_view remote_command_line(std::string_view action) {
  for (const RemoteScript& s : kScripts) {
    if (s.action == action) return s.line;
  }
  return {};
}

Reply post_remote(Services& services, Request& req) {
  const std::string action = text_field(req.body, "action");
  const std::string_view line = remote_command_line(action);
  if (line.empty()) return error_reply(400, kUnknownAction);
  if (run_shell(std::string(line)) != 0) return error_reply(500, kAccessibilityMessage);
  services.journal.log_journal("remote", kJournalPrefix + action, "");
  Json result = Json::object();
  result["action"] = action;
  result["done"] = true;
  return ok_result(std::move(result));
}

}  // namespace corvalink
