// Live's shortcuts on Windows: its main window found by title, brought to the front, and the
// chord typed with SendInput, Ctrl for ⌘ and Alt for ⌥.
#include "platform/live_keys.h"

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

namespace corvalink {

namespace {

// Every main window of Live has this in its title, after the set's name.
constexpr const wchar_t* kLiveTitle = L"Ableton Live";
constexpr int kTitleMaxChars = 512;

BOOL CALLBACK find_live(HWND hwnd, LPARAM found) {
  if (!IsWindowVisible(hwnd) || GetWindow(hwnd, GW_OWNER) != nullptr) return TRUE;  // dialogs have owners
  wchar_t title[kTitleMaxChars];
  const int length = GetWindowTextW(hwnd, title, kTitleMaxChars);
  if (length <= 0 || std::wstring(title, static_cast<std::size_t>(length)).find(kLiveTitle) == std::wstring::npos) {
    return TRUE;
  }
  *reinterpret_cast<HWND*>(found) = hwnd;
  return FALSE;
}

INPUT key(WORD vk, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return in;
}

WORD virtual_key(const KeyChord& chord) {
  // Windows' codes for the letter keys are the upper-case letters.
  if (chord.letter >= 'a' && chord.letter <= 'z') return static_cast<WORD>(chord.letter - 'a' + 'A');
  switch (chord.named) {
    case NamedKey::kTab:
      return VK_TAB;
    case NamedKey::kEnter:
      return VK_RETURN;
    case NamedKey::kEscape:
      return VK_ESCAPE;
    case NamedKey::kNone:
      break;
  }
  return 0;
}

bool send(std::vector<INPUT> inputs) {
  if (inputs.empty()) return true;
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

}  // namespace

bool types_live_shortcuts() { return true; }

KeysResult type_into_live(const KeyChord& chord, std::chrono::milliseconds settle) {
  HWND live = nullptr;
  EnumWindows(find_live, reinterpret_cast<LPARAM>(&live));
  if (live == nullptr) return KeysResult::kNoLiveWindow;
  if (IsIconic(live)) ShowWindow(live, SW_RESTORE);
  // Windows lets a program bring another to the front only when it sent the last input: a tap
  // of Alt (a key Live ignores alone) makes the bridge that program.
  send({key(VK_MENU, true), key(VK_MENU, false)});
  SetForegroundWindow(live);
  std::this_thread::sleep_for(settle);
  // Live's own dialogs (the save dialog, say) come to the front with it and take the keys.
  const HWND front = GetForegroundWindow();
  if (front == nullptr || GetAncestor(front, GA_ROOTOWNER) != live) return KeysResult::kNotInFront;

  const WORD vk = virtual_key(chord);
  if (vk == 0) return KeysResult::kSent;
  std::vector<WORD> held;
  if (chord.modifiers & kKeyCommand) held.push_back(VK_CONTROL);
  if (chord.modifiers & kKeyOption) held.push_back(VK_MENU);
  if (chord.modifiers & kKeyShift) held.push_back(VK_SHIFT);
  std::vector<INPUT> inputs;
  for (WORD m : held) inputs.push_back(key(m, true));
  inputs.push_back(key(vk, true));
  inputs.push_back(key(vk, false));
  for (auto it = held.rbegin(); it != held.rend(); ++it) inputs.push_back(key(*it, false));
  return send(std::move(inputs)) ? KeysResult::kSent : KeysResult::kRefused;
}

}  // namespace corvalink
