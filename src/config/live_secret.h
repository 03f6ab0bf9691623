// The Live secret: what proves to the control script in Live that its peer is this bridge. 32
// random bytes written as 64 lowercase hex characters in live-secret beside the PIN, made at the
// first start whatever the phones' access rule, since the script needs it either way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/owner_line.h"

namespace corvalink {

inline constexpr const char* kLiveSecretFileName = "live-secret";
inline constexpr std::size_t kLiveSecretBytes = 32;  // 256 bits from the system's secure source
inline constexpr std::size_t kLiveSecretLength = 2 * kLiveSecretBytes;

// The secret kept in `folder` (the bridge's folder; nullopt when there is none): always a
// secret, stored or for this run alone. A first line other than exactly kLiveSecretLength
// characters of 0-9 and a-f is replaced.
OwnerLine load_or_create_live_secret(const std::optional<std::string>& folder);

// Whether `line` is a secret as stored: exactly kLiveSecretLength characters of 0-9 and a-f.
bool is_live_secret(std::string_view line);

}  // namespace corvalink
