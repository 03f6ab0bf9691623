// The access PIN kept in pin.txt of the bridge's folder: read when usable, otherwise drawn and
// stored; never empty, so a home that cannot hold it never leaves the bridge open.
#pragma once

#include <optional>
#include <string>

#include "config/owner_line.h"

namespace corvalink {

// 32 symbols: Latin capitals without I and O, then 2-9, so a PIN is never misread.
inline constexpr const char* kAlpha = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int kPinLength = 6;
// A stored PIN must be longer than this after trimming, or a new one is drawn.
inline constexpr std::size_t kMinStoredPinLength = 3;
inline constexpr const char* kPinFileName = "pin.txt";

// The PIN kept in `folder` (the bridge's folder; nullopt when there is none): always a PIN,
// stored or for this run alone.
OwnerLine load_or_create_pin(const std::optional<std::string>& folder);

// The first line of a PIN file with trailing spaces, CR and LF removed (tabs stay).
std::string trim_pin_line(std::string line);

}  // namespace corvalink
