// The osascript line builder.
#include "api/keystrokes.h"

namespace corvalink {

namespace {

constexpr std::string_view kDiscardOutput = " >/dev/null 2>&1";

std::string system_events(std::string_view action, std::string_view modifiers) {
  std::string s = "tell application \"System Events\" to ";
  s += action;
  if (!modifiers.empty()) {
    s += " using {";
    s += modifiers;
    s += '}';
  }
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

std::string keystroke_statement(std::string_view key, std::string_view modifiers) {
  return system_events("keystroke \"" + std::string(key) + "\"", modifiers);
}

std::string key_code_statement(int code, std::string_view modifiers) {
  return system_events("key code " + std::to_string(code), modifiers);
}

std::string live_shortcut_line(std::string_view keys, std::string_view delay) {
  const std::string wait = "delay " + std::string(delay);
  return osascript_line({kActivateLive, wait, keys});
}

}  // namespace corvalink
