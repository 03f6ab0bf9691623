// Sending to an existing MIDI output port (Windows): which port a setting names, what the bridge
// says when none matches, and the short messages as such a port takes them. Where the system
// lists its ports (built for Windows, under Wine), a port that matches none leaves MIDI off with
// that notice.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/midi_backend.h"
#include "platform/midi_out.h"
#include "platform/midi_port.h"

using namespace corvalink;

namespace {

TEST(MidiPort, ASettingNamesOnePort) {
  const std::vector<std::string> ports = {"Microsoft GS Wavetable Synth", "loopMIDI Port", "loopMIDI Port 2",
                                          "Élan Bus"};
  struct Case {
    const char* wanted;
    std::optional<std::size_t> index;
    const char* why;
  };
  const Case cases[] = {
      {"loopMIDI Port 2", 2, "an exact name wins over an earlier one that contains it"},
      {"loopmidi", 1, "part of a name, letters in any case: the first that contains it"},
      {"WAVETABLE", 0, "any part"},
      {"élan", std::nullopt, "only ASCII letters are folded: é and É differ"},
      {"Élan", 3, "the name's own spelling"},
      {"", std::nullopt, "no setting picks no port, not the first"},
      {"Scarlett", std::nullopt, "a port that is not there"},
  };
  for (const Case& c : cases) EXPECT_EQ(match_midi_port(ports, c.wanted), c.index) << c.why;
  EXPECT_EQ(match_midi_port({}, "loopMIDI"), std::nullopt);
}

TEST(MidiPort, TheNoticeSaysWhatIsThereAndWhatToSet) {
  const std::string unset = midi_port_notice({"A", "B"}, "");
  EXPECT_NE(unset.find("CORVALINK_MIDI_PORT is not set"), std::string::npos) << unset;
  EXPECT_NE(unset.find("\"A\", \"B\""), std::string::npos) << unset;
  EXPECT_NE(unset.find("loopMIDI"), std::string::npos) << "what to install: " << unset;
  const std::string unmatched = midi_port_notice({}, "Scarlett");
  EXPECT_NE(unmatched.find("matches CORVALINK_MIDI_PORT=\"Scarlett\""), std::string::npos) << unmatched;
  EXPECT_NE(unmatched.find("seen: none"), std::string::npos) << unmatched;
}

TEST(MidiPort, ShortMessagesPackStatusFirstAndRefuseWhatAPortWouldMisread) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::optional<std::uint32_t> word;
    const char* why;
  };
  const Case cases[] = {
      {{0x90, 60, 100}, 0x00643C90u, "note on: status in the low byte"},
      {{0xB3, 123, 0}, 0x00007BB3u, "a control change"},
      {{0xC1, 5}, 0x000005C1u, "program change has one data byte"},
      {{0xD0, 40}, 0x000028D0u, "so has channel pressure"},
      {{0xF8}, 0x000000F8u, "a real-time message alone"},
      {{0xC1, 5, 7}, std::nullopt, "one byte too many would be dropped by the port"},
      {{0x90, 60}, std::nullopt, "one byte short would be padded with a zero velocity"},
      {{0x90, 60, 0x80}, std::nullopt, "a data byte with its top bit set"},
      {{60, 100}, std::nullopt, "no status"},
      {{0xF0, 1, 0xF7}, std::nullopt, "a system exclusive is not a short message"},
      {{}, std::nullopt, "nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(pack_short_midi(c.bytes.data(), c.bytes.size()), c.word) << c.why;
}

TEST(MidiPort, WhereTheSystemListsPortsAnUnmatchedSettingLeavesMidiOffAndSaysSo) {
  const auto ports = midi_output_ports();
  if (!ports) GTEST_SKIP() << "this system's MIDI is a source of the bridge's own";
  const CoreMidiOut midi("Corvalink MIDI", "", "no port has this name");
  EXPECT_FALSE(midi.ready());
  ASSERT_TRUE(midi.port());
  EXPECT_EQ(*midi.port(), "");
  EXPECT_EQ(midi.notice(), midi_port_notice(*ports, "no port has this name"));
}

}  // namespace
