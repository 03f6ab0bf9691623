// SHA-1 digest (FIPS 180-4), used only for the WebSocket handshake.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace corvalink {

std::array<std::uint8_t, 20> sha1(std::string_view data);

}  // namespace corvalink
