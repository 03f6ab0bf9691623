// Port matching and the notice are plain text work, kept apart from WinMM so that both systems'
// tests check them.
#include "platform/midi_port.h"

#include <algorithm>

namespace corvalink {

namespace {

constexpr const char* kPortVariable = "CORVALINK_MIDI_PORT";
constexpr std::uint8_t kStatusBit = 0x80;
constexpr int kBitsPerByte = 8;

// The length of the message a status byte starts; 0 for a data byte, a system exclusive's start
// or end (those go as long messages) and the undefined ones. A port takes the length from the
// status, so a shorter run would be padded with zeros and a longer one cut.
std::size_t short_length(std::uint8_t status) {
  if ((status & kStatusBit) == 0) return 0;
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;  // program change and channel pressure: 2
  switch (status) {
    case 0xF1:  // time code quarter frame
    case 0xF3:  // song select
      return 2;
    case 0xF2:  // song position
      return 3;
    case 0xF6:  // tune request
      return 1;
    default:
      return status >= 0xF8 ? 1 : 0;  // real-time messages
  }
}

// ASCII only: port names are UTF-8, and folding a byte of a multi-byte sequence would corrupt it.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool contains_folded(const std::string& name, const std::string& part) {
  const auto same = [](char a, char b) { return fold(a) == fold(b); };
  return std::search(name.begin(), name.end(), part.begin(), part.end(), same) != name.end();
}

}  // namespace

std::optional<std::size_t> match_midi_port(const std::vector<std::string>& names, const std::string& wanted) {
  // Every name contains the empty text: an empty setting must not pick the first port.
  if (wanted.empty()) return std::nullopt;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == wanted) return i;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (contains_folded(names[i], wanted)) return i;
  }
  return std::nullopt;
}

std::string midi_port_notice(const std::vector<std::string>& names, const std::string& wanted) {
  std::string line = "MIDI off: ";
  line += wanted.empty() ? std::string(kPortVariable) + " is not set"
                         : std::string("no MIDI output port matches ") + kPortVariable + "=\"" + wanted + "\"";
  line += "; output ports seen: ";
  if (names.empty()) line += "none";
  for (std::size_t i = 0; i < names.size(); ++i) line += (i ? ", \"" : "\"") + names[i] + "\"";
  line += ". Set ";
  line += kPortVariable;
  line += " to the port your music program reads (its name or part of it), such as one a loopback MIDI driver "
          "like loopMIDI creates.";
  return line;
}

std::optional<std::uint32_t> pack_short_midi(const std::uint8_t* bytes, std::size_t count) {
  if (bytes == nullptr || count == 0 || count != short_length(bytes[0])) return std::nullopt;
  std::uint32_t word = bytes[0];
  for (std::size_t i = 1; i < count; ++i) {
    if (bytes[i] & kStatusBit) return std::nullopt;  // a data byte the port would read as a new status
    word |= static_cast<std::uint32_t>(bytes[i]) << (kBitsPerByte * i);
  }
  return word;
}

}  // namespace corvalink
