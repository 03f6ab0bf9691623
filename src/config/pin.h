// The access PIN kept in ~/.corvalink/pin.txt: read when usable, otherwise drawn and stored.
#pragma once

#include <string>

namespace corvalink {

// 32 symbols: Latin capitals without I and O, then 2-9, so a PIN is never misread.
inline constexpr const char* kAlpha = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int kPinLength = 6;
// A stored PIN must be longer than this after trimming, or a new one is drawn.
inline constexpr std::size_t kMinStoredPinLength = 3;

// `home` is the value of HOME; empty means no usable home and gives an empty PIN.
std::string load_or_create_pin(const std::string& home);

// The first line of a PIN file with trailing spaces, CR and LF removed (tabs stay).
std::string trim_pin_line(std::string line);

}  // namespace corvalink
