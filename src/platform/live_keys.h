// Live's keyboard shortcuts typed into its window by the bridge itself, where no automation tool
// does it (Windows; on macOS osascript types them, see api/keystrokes.h). A chord is one key and
// its modifiers, written as on a Mac: Ctrl stands in for ⌘ and Alt for ⌥ on Windows.
#pragma once

#include <chrono>

namespace corvalink {

enum class NamedKey { kNone, kTab, kEnter, kEscape };

inline constexpr unsigned kKeyCommand = 1;
inline constexpr unsigned kKeyShift = 2;
inline constexpr unsigned kKeyOption = 4;

struct KeyChord {
  char letter = 0;  // a lower-case ASCII letter, or 0
  NamedKey named = NamedKey::kNone;
  unsigned modifiers = 0;  // kKey* flags
};

enum class KeysResult {
  kSent,
  kNoLiveWindow,  // Live is not running, or has no window yet
  kNotInFront,    // the system kept another window in front: nothing typed, it would go there
  kRefused,       // the system refused the keys (another program's window blocks input)
  kUnsupported,   // this system's shortcuts go through osascript
};

// True where type_into_live is how shortcuts reach Live.
bool types_live_shortcuts();

// Brings Live's main window to the front, waits `settle` for it to take the keys, then types
// `chord` into whichever of Live's windows is in front (a dialog of Live's comes with it); a
// chord with no key only brings Live to the front.
KeysResult type_into_live(const KeyChord& chord, std::chrono::milliseconds settle);

}  // namespace corvalink
