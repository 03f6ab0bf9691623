// The existing MIDI output port the bridge sends to where it cannot create a source (Windows):
// which listed port a setting names, what the bridge says when none does, and a short message
// packed the way such ports take it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvalink {

// The index in `names` of the port `wanted` names: the first exact match, else the first name
// containing `wanted` with ASCII letters compared case-insensitively. Empty `wanted`: none.
std::optional<std::size_t> match_midi_port(const std::vector<std::string>& names, const std::string& wanted);

// The line (without log prefix) shown once when no port is named or none matches: the ports seen
// and what to set.
std::string midi_port_notice(const std::vector<std::string>& names, const std::string& wanted);

// One whole 1-3 byte message (not a system exclusive), as one word:
// status in the low byte, then the data bytes. Nullopt for a length the status does not have, a
// data byte with its top bit set, or a status a word cannot carry.
std::optional<std::uint32_t> pack_short_midi(const std::uint8_t* bytes, std::size_t count);

}  // namespace corvalink
