// The bytes of each symbolic MIDI message: status per kind, clamping, the 14-bit bend, panic's
// two packets, and unknown kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/midi_out.h"

using namespace corvalink;

namespace {

using Packets = std::vector<std::vector<std::uint8_t>>;

// The status byte holds the kind in its high half and the channel in its low half, so a note on
// for channel 3 starts with 0x93. Channels are clamped to 0..15 and data bytes to 0..127, never
// wrapped or refused.
TEST(MidiMessages, BytesPerKindAndClamp) {
  struct Case {
    const char* kind;
    int ch, d1, d2;
    // One inner vector per packet: panic gives two, and an unknown kind gives an empty list.
    Packets expected;
    const char* why;
  };
  // A bend is clamped to 0..16383 and split into 7-bit halves, low first: 200 is 1 * 128 + 72,
  // sent as 0x48, 0x01, and the centre 8192 is 64 * 128, sent as 0x00, 0x40. Panic is two control
  // changes, controller 0x7B and then 0x78, both with value 0.
  const Case cases[] = {
      {"note_on", 0, 60, 100, {{0x90, 0x3C, 0x64}}, "note on: status, note, velocity"},
      {"note_on", 16, 60, 100, {{0x9F, 0x3C, 0x64}}, "channel above 15 is sent on 15"},
      {"note_on", -3, 60, 100, {{0x90, 0x3C, 0x64}}, "negative channel is sent on 0"},
      {"note_on", 0, 200, 100, {{0x90, 0x7F, 0x64}}, "note above 127 becomes 127"},
      {"note_on", 0, -5, 300, {{0x90, 0x00, 0x7F}}, "negative note 0, velocity above 127 is 127"},
      {"note_on", 3, 64, 0, {{0x93, 0x40, 0x00}}, "velocity 0 stays a note on"},
      {"note_off", 1, 60, 64, {{0x81, 0x3C, 0x40}}, "note off keeps its release velocity"},
      {"cc", 15, 7, 127, {{0xBF, 0x07, 0x7F}}, "control change on the last channel"},
      {"cc", 0, 1000, -1, {{0xB0, 0x7F, 0x00}}, "controller and value clamp like notes"},
      {"pc", 4, 12, 99, {{0xC4, 0x0C}}, "program change has two bytes; d2 is dropped"},
      {"pc", 0, 128, 0, {{0xC0, 0x7F}}, "program number clamps to 127"},
      {"pb", 0, 8192, 0, {{0xE0, 0x00, 0x40}}, "bend centre: low 7 bits, then high 7 bits"},
      {"pb", 0, 20000, 0, {{0xE0, 0x7F, 0x7F}}, "bend above 16383 is the top"},
      {"pb", 0, -1, 0, {{0xE0, 0x00, 0x00}}, "negative bend is the bottom"},
      {"pb", 2, 200, 50, {{0xE2, 0x48, 0x01}}, "bend is not clamped to 127 first; d2 is ignored"},
      {"pb", 0, 16383, 0, {{0xE0, 0x7F, 0x7F}}, "largest 14-bit value"},
      {"panic", 2, 0, 0, {{0xB2, 0x7B, 0x00}, {0xB2, 0x78, 0x00}}, "all notes off, then all sound off"},
      {"panic", 99, 5, 5, {{0xBF, 0x7B, 0x00}, {0xBF, 0x78, 0x00}}, "panic clamps its channel; data ignored"},
      {"sysex", 0, 1, 2, {}, "unknown kind"},
      {"Note_On", 0, 60, 100, {}, "kinds are case-sensitive"},
      {"", 0, 60, 100, {}, "empty kind"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(midi_messages(c.kind, c.ch, c.d1, c.d2), c.expected);
  }
}

}  // namespace
