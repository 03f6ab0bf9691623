// Live actions that exist only as keyboard shortcuts: the osascript command line that brings
// Live to the front and types the keys, and the answer when macOS refuses to let us type.
#pragma once

#include <string>
#include <string_view>

namespace corvalink {

// Without the Accessibility permission (or without osascript at all) every line fails.
inline constexpr std::string_view kAccessibilityMessage =
    "Autorise Accessibilité macOS pour Corvalink (corvalink-bridge) dans Réglages Système → "
    "Confidentialité et sécurité → Accessibilité";

// Seconds between activating Live and typing, so the keys reach Live's window.
inline constexpr std::string_view kActivateDelay = "0.15";

// The command line for `key` with `modifiers` (AppleScript's list, "command down, shift down").
// Both are the caller's constants, never request text.
inline std::string live_keystroke_line(std::string_view key, std::string_view modifiers) {
  std::string line = "osascript -e 'tell application id \"com.ableton.live\" to activate' -e 'delay ";
  line += kActivateDelay;
  line += "' -e 'tell application \"System Events\" to keystroke \"";
  line += key;
  line += "\" using {";
  line += modifiers;
  line += "}' >/dev/null 2>&1";
  return line;
}

}  // namespace corvalink
