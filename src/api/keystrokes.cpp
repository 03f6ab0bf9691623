// Shortcut lines for osascript, and the choice between them and the bridge's own keys.
#include "api/keystrokes.h"

#include "platform/shell.h"

namespace corvalink {

namespace {

constexpr std::string_view kDiscardOutput = " >/dev/null 2>&1";

// macOS virtual key codes of the keys that have no character to type.
constexpr int kMacKeyTab = 48;
constexpr int kMacKeyReturn = 36;
constexpr int kMacKeyEscape = 53;

constexpr int kMillisPerSecond = 1000;

std::string modifiers_of(unsigned flags) {
  std::string s;
  const auto add = [&](unsigned flag, const char* name) {
    if (!(flags & flag)) return;
    if (!s.empty()) s += ", ";
    s += name;
  };
  add(kKeyCommand, "command down");
  add(kKeyOption, "option down");
  add(kKeyShift, "shift down");
  return s;
}

int mac_key_code(NamedKey key) {
  switch (key) {
    case NamedKey::kTab:
      return kMacKeyTab;
    case NamedKey::kEnter:
      return kMacKeyReturn;
    case NamedKey::kEscape:
      return kMacKeyEscape;
    case NamedKey::kNone:
      break;
  }
  return 0;
}

// AppleScript's delay in seconds, as short as it goes: 120 ms is "0.12".
std::string seconds_text(std::chrono::milliseconds delay) {
  const long long ms = delay.count();
  std::string fraction = std::to_string(kMillisPerSecond + ms % kMillisPerSecond).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string s = std::to_string(ms / kMillisPerSecond);
  if (!fraction.empty()) s += "." + fraction;
  return s;
}

}  // namespace

std::string osascript_line(std::initializer_list<std::string_view> statements) {
  std::string line = "osascript";
  for (std::string_view s : statements) {
    line += " -e '";
    line += s;
    line += '\'';
  }
  line += kDiscardOutput;
  return line;
}

std::string chord_statement(const KeyChord& chord) {
  std::string s = "tell application \"System Events\" to ";
  if (chord.letter != 0) {
    s += "keystroke \"";
    s += chord.letter;
    s += '"';
  } else {
    s += "key code " + std::to_string(mac_key_code(chord.named));
  }
  const std::string modifiers = modifiers_of(chord.modifiers);
  if (!modifiers.empty()) s += " using {" + modifiers + "}";
  return s;
}

std::string live_shortcut_line(const KeyChord& chord, std::chrono::milliseconds delay) {
  const std::string wait = "delay " + seconds_text(delay);
  return osascript_line({kActivateLive, wait, chord_statement(chord)});
}

std::optional<Reply> run_keystrokes(std::string_view mac_line, const std::optional<KeyChord>& chord,
                                    std::chrono::milliseconds delay) {
  if (!types_live_shortcuts()) {
    if (run_shell(std::string(mac_line)) != 0) return error_reply(500, kAccessibilityMessage);
    return std::nullopt;
  }
  if (!chord) return error_reply(501, kNotOnWindowsMessage);
  switch (type_into_live(*chord, delay)) {
    case KeysResult::kSent:
      return std::nullopt;
    case KeysResult::kNoLiveWindow:
      return error_reply(503, kNoLiveWindowMessage);
    case KeysResult::kNotInFront:
      return error_reply(503, kLiveNotInFrontMessage);
    case KeysResult::kRefused:
    case KeysResult::kUnsupported:
      break;
  }
  return error_reply(500, kKeysRefusedMessage);
}

}  // namespace corvalink
