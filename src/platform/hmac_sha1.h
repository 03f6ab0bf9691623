// HMAC-SHA1 (RFC 2104) on top of the platform's SHA-1: how the bridge proves to Live's control
// script that it holds the secret they share, without sending the secret.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvalink {

std::array<std::uint8_t, 20> hmac_sha1(std::string_view key, std::string_view message);

// The same, as 40 lowercase hex digits.
std::string hmac_sha1_hex(std::string_view key, std::string_view message);

}  // namespace corvalink
