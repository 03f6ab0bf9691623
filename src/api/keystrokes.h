// Live's keyboard shortcuts and the Mac's own automation, and the one way the routes run them:
// osascript command lines on macOS, the bridge's own keys on Windows (platform/live_keys.h).
// Every line is built here, from the callers' constants, never from request text.
#pragma once

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "http/routes.h"
#include "platform/live_keys.h"

namespace corvalink {

// Without the Accessibility permission (or without osascript at all) every line fails.
inline constexpr std::string_view kAccessibilityMessage =
    "Autorise Accessibilité macOS pour Corvalink (corvalink-bridge) dans Réglages Système → "
    "Confidentialité et sécurité → Accessibilité";
// What a Mac-only action (the system volume, media players, app switching) answers on Windows.
inline constexpr std::string_view kNotOnWindowsMessage = "not available on Windows";
inline constexpr std::string_view kNoLiveWindowMessage = "Fenêtre de Live introuvable : ouvre Live puis réessaie";
inline constexpr std::string_view kLiveNotInFrontMessage =
    "Live n'a pas pu passer au premier plan : rien n'a été tapé";
inline constexpr std::string_view kKeysRefusedMessage = "Windows a refusé les touches (une fenêtre protégée est devant)";

// The AppleScript statement that brings Live to the front, by its bundle identifier.
inline constexpr std::string_view kActivateLive = "tell application id \"com.ableton.live\" to activate";

// osascript -e '<statement>' … >/dev/null 2>&1: each statement in single quotes, output discarded.
std::string osascript_line(std::initializer_list<std::string_view> statements);

// The System Events statement that types `chord`: `keystroke "s" using {command down}`, or a
// key code for the named keys.
std::string chord_statement(const KeyChord& chord);

// Brings Live to the front, waits `delay` so that the keys reach its window, then types `chord`.
std::string live_shortcut_line(const KeyChord& chord, std::chrono::milliseconds delay);

// Runs one action: `mac_line` through the shell where osascript types (macOS), else `chord` into
// Live's window, which it first brings to the front and waits `delay` for (Windows; no chord: the
// action exists only on a Mac). Nullopt when it ran; else the refusal to answer.
std::optional<Reply> run_keystrokes(std::string_view mac_line, const std::optional<KeyChord>& chord,
                                    std::chrono::milliseconds delay);

}  // namespace corvalink
