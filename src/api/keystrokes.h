// osascript command lines: the one way to type into Live or reach the Mac's volume and media
// players. Every line is built here, from the callers' constants, never from request text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace corvalink {

// Without the Accessibility permission (or without osascript at all) every line fails.
inline constexpr std::string_view kAccessibilityMessage =
    "Autorise Accessibilité macOS pour Corvalink (corvalink-bridge) dans Réglages Système → "
    "Confidentialité et sécurité → Accessibilité";

// The AppleScript statement that brings Live to the front, by its bundle identifier.
inline constexpr std::string_view kActivateLive = "tell application id \"com.ableton.live\" to activate";

// osascript -e '<statement>' … >/dev/null 2>&1: each statement in single quotes, output discarded.
std::string osascript_line(std::initializer_list<std::string_view> statements);

// System Events statements: type `key`, or press the key with macOS key code `code`, holding
// `modifiers` (AppleScript's list, "command down, shift down"; "" for none).
std::string keystroke_statement(std::string_view key, std::string_view modifiers = "");
std::string key_code_statement(int code, std::string_view modifiers = "");

// Brings Live to the front, waits `delay` seconds so that the keys reach its window, then runs
// the `keys` statement.
std::string live_shortcut_line(std::string_view keys, std::string_view delay);

}  // namespace corvalink
