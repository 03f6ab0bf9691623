// Symbolic MIDI messages ("note_on", "cc", ...) turned into the bytes of their packets.
#include <algorithm>

#include "platform/midi_out.h"

namespace corvalink {

namespace {

// Each call clamps its numbers, then matches the kind and builds one byte vector per packet, which
// send_msg emits in order. No state is kept, so calls need no lock.
constexpr int kMaxChannel = 15;
constexpr int kMaxData = 127;      // 7-bit data byte
constexpr int kMaxBend = 16383;    // 14-bit pitch-bend value
constexpr int kBendLowBits = 7;

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kPitchBend = 0xE0;
constexpr std::uint8_t kAllSoundOff = 120;
constexpr std::uint8_t kAllNotesOff = 123;

std::uint8_t byte(int v) { return static_cast<std::uint8_t>(v); }

}  // namespace

std::vector<std::vector<std::uint8_t>> midi_messages(const std::string& kind, int ch, int d1, int d2) {
  // Clamping keeps the channel inside the low four bits of the status byte: note_on with channel
  // 20 becomes 0x90 + 15 = 0x9F.
  const std::uint8_t c = byte(std::clamp(ch, 0, kMaxChannel));
  const std::uint8_t a = byte(std::clamp(d1, 0, kMaxData));
  const std::uint8_t b = byte(std::clamp(d2, 0, kMaxData));

  if (kind == "note_on") return {{byte(kNoteOn + c), a, b}};
  if (kind == "note_off") return {{byte(kNoteOff + c), a, b}};
  if (kind == "cc") return {{byte(kControlChange + c), a, b}};
  if (kind == "pc") return {{byte(kProgramChange + c), a}};
  if (kind == "pb") {
    // Starts again from d1, because a is already cut to 127.
    const int bend = std::clamp(d1, 0, kMaxBend);
    // Low seven bits go first: 8192, the centre, gives 0 and 64.
    return {{byte(kPitchBend + c), byte(bend & kMaxData), byte(bend >> kBendLowBits)}};
  }
  if (kind == "panic") {
    return {{byte(kControlChange + c), kAllNotesOff, 0}, {byte(kControlChange + c), kAllSoundOff, 0}};
  }
  // With no packets, send_msg returns false.
  return {};
}

}  // namespace corvalink
