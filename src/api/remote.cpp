// The remote's table of actions (a command line on macOS, a chord on Windows) and the route that
// runs them. The request only picks an action; nothing it sends goes into a line or a key.
#include "api/remote.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "api/fields.h"
#include "api/keystrokes.h"

namespace corvalink {

namespace {

struct RemoteScript {
  std::string_view action;
  std::string line;               // on macOS
  std::optional<KeyChord> chord;  // on Windows; none: the action exists only on a Mac
};

// Between bringing Live to the front and typing one of its shortcuts on the remote.
constexpr std::chrono::milliseconds kShortcutDelay{120};

RemoteScript live_keys(std::string_view action, KeyChord chord) {
  return {action, live_shortcut_line(chord, kShortcutDelay), chord};
}

// Keys for whatever window is in front on a Mac (a dialog of Live's, most of the time); on Windows
// they go to Live, whose dialogs come to the front with it.
RemoteScript front_keys(std::string_view action, KeyChord chord, bool on_windows = true) {
  return {action, osascript_line({chord_statement(chord)}), on_windows ? std::optional<KeyChord>(chord) : std::nullopt};
}

RemoteScript mac_only(std::string_view action, std::initializer_list<std::string_view> statements) {
  return {action, osascript_line(statements), std::nullopt};
}

KeyChord letter(char key, unsigned modifiers = 0) { return KeyChord{key, NamedKey::kNone, modifiers}; }
KeyChord named(NamedKey key, unsigned modifiers = 0) { return KeyChord{0, key, modifiers}; }

// Built once, from constants only.
const std::vector<RemoteScript>& scripts() {
  static const std::vector<RemoteScript> table = {
      live_keys("save", letter('s', kKeyCommand)),
      live_keys("save_as", letter('s', kKeyCommand | kKeyShift)),
      live_keys("new_set", letter('n', kKeyCommand)),
      live_keys("consolidate", letter('j', kKeyCommand)),
      live_keys("split", letter('e', kKeyCommand)),
      live_keys("group", letter('g', kKeyCommand)),
      live_keys("reverse", letter('r')),
      live_keys("dup_time", letter('d', kKeyCommand | kKeyShift)),
      live_keys("freeze", letter('f', kKeyCommand | kKeyOption | kKeyShift)),
      live_keys("export_audio", letter('r', kKeyCommand | kKeyShift)),
      live_keys("toggle_view", named(NamedKey::kTab)),
      {"focus_live", osascript_line({kActivateLive}), KeyChord{}},
      front_keys("switch_app", named(NamedKey::kTab, kKeyCommand), false),
      mac_only("vol_down", {"set v to output volume of (get volume settings)", "set volume output volume (v - 10)"}),
      mac_only("vol_up", {"set v to output volume of (get volume settings)", "set volume output volume (v + 10)"}),
      mac_only("vol_mute", {"set m to output muted of (get volume settings)", "set volume output muted (not m)"}),
      mac_only("media_toggle", {"if application \"Spotify\" is running then tell application \"Spotify\" to playpause",
                                "if application \"Music\" is running then tell application \"Music\" to playpause"}),
      front_keys("key_tab", named(NamedKey::kTab)),
      front_keys("key_enter", named(NamedKey::kEnter)),
      front_keys("key_esc", named(NamedKey::kEscape)),
      // The save dialog's "Don't Save" has another key on Windows, and a wrong guess could press
      // a button that loses work.
      front_keys("key_dont_save", letter('d', kKeyCommand), false),
  };
  return table;
}

const RemoteScript* find_script(std::string_view action) {
  for (const RemoteScript& s : scripts()) {
    if (s.action == action) return &s;
  }
  return nullptr;
}

constexpr std::string_view kUnknownAction = "Action télécommande inconnue";
constexpr const char* kJournalPrefix = "Télécommande Mac : ";

}  // namespace

std::string_view remote_command_line(std::string_view action) {
  const RemoteScript* script = find_script(action);
  return script ? std::string_view(script->line) : std::string_view();
}

Reply post_remote(Journal& journal, Request& req) {
  const std::string action = text_field(req.body, "action");
  const RemoteScript* script = find_script(action);
  if (!script) return error_reply(400, kUnknownAction);
  if (auto refused = run_keystrokes(script->line, script->chord, kShortcutDelay)) return std::move(*refused);
  journal.log_journal("remote", kJournalPrefix + action, "");
  Json result = Json::object();
  result["action"] = action;
  result["done"] = true;
  return ok_result(std::move(result));
}

}  // namespace corvalink
