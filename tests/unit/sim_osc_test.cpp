// The smooth device's OSC input: exact byte layouts decode, anything malformed is refused,
// and a decoded message changes the set like the matching command.
#include <gtest/gtest.h>

#include <string>

#include "sim/server/osc.h"
#include "support/sim_client.h"
#include "support/sim_model.h"

using namespace corvalink;

namespace {

using corvalink::sim::decode_osc;
using testsupport::SimHarness;

// Datagrams are built byte by byte or with sim_osc_bytes, passed through decode_osc, and in the
// later tests handed to sim.apply_osc. Decoding judges only the byte layout and argument types and
// gives an empty optional for anything malformed. Applying then decides whether the address,
// arguments and track make sense, and returns false if not. The effect is read back through
// get_track_info, sim_log and sim_stats, the same way as for commands.
Json O(JsonObject o) { return Json(std::move(o)); }

// Takes ints so that values above 0x7F, such as 0x80, can be written without a narrowing error in
// the braces. Zero bytes are kept, as each one is pushed singly.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

// "/vol" NUL×4, ",if" NUL, 00 00 00 03, 3F 00 00 00: track 3, volume 0.5.
const std::string kVol = std::string("/vol\0\0\0\0,if\0", 12) + bytes({0, 0, 0, 3, 0x3F, 0, 0, 0});

// Passes the string's own size, since OSC data is full of NUL bytes and anything that stopped at
// the first one would cut the datagram short.
std::optional<corvalink::sim::OscMessage> decode(const std::string& s) {
  return decode_osc(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

TEST(SimOsc, DecodesTheSmoothMessages) {
  auto vol = decode(kVol);
  ASSERT_TRUE(vol);
  EXPECT_EQ(vol->address, "/vol");
  ASSERT_EQ(vol->args.size(), 2u);
  EXPECT_EQ(vol->args[0].tag, 'i');
  EXPECT_EQ(vol->args[0].i, 3);
  EXPECT_EQ(vol->args[1].tag, 'f');
  // The bytes 3F 00 00 00 are big-endian IEEE 754 for exactly 0.5, so plain equality holds.
  EXPECT_EQ(vol->args[1].f, 0.5f);

  // "/send" NUL×3, ",iif" NUL×4, then track 1, send 0, value -0.0 as bits 80 00 00 00.
  auto send = decode(std::string("/send\0\0\0,iif\0\0\0\0", 16) + bytes({0, 0, 0, 1, 0, 0, 0, 0, 0x80, 0, 0, 0}));
  ASSERT_TRUE(send);
  EXPECT_EQ(send->address, "/send");
  ASSERT_EQ(send->args.size(), 3u);
  EXPECT_EQ(send->args[0].i, 1);
  EXPECT_EQ(send->args[1].i, 0);

  auto negative = decode(testsupport::sim_osc_bytes("/pan", {{'i', -2}, {'f', -0.25}}));
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->args[0].i, -2) << "int32 is two's complement";
  EXPECT_EQ(negative->args[1].f, -0.25f);
}

TEST(SimOsc, RefusesMalformedDatagrams) {
  struct Case {
    std::string data;
    const char* why;
  };
  // Most rows spoil one thing in the valid /vol message. That is 20 bytes: 8 of address, 4 of type
  // tags and 4 for each of two arguments. Cut to 19 it loses its alignment; cut to 16 it stays
  // aligned but lacks the float; with 4 bytes added it has data no tag accounts for. The 2048-byte
  // row is aligned too, so it has to be refused on other grounds.
  const Case cases[] = {
      {"", "empty"},
      {kVol.substr(0, 19), "not a multiple of 4"},
      {kVol.substr(0, 16), "an argument missing"},
      {kVol + bytes({0, 0, 0, 1}), "an argument too many"},
      {std::string("/vol\0\0\0\0", 8), "no type tag string"},
      {std::string("/vol\0\0\0X,if\0", 12) + bytes({0, 0, 0, 3, 0x3F, 0, 0, 0}), "padding that is not NUL"},
      {std::string("vol\0,if\0", 8) + bytes({0, 0, 0, 3, 0x3F, 0, 0, 0}), "address without a slash"},
      {std::string("/vol\0\0\0\0if\0\0", 12) + bytes({0, 0, 0, 3, 0x3F, 0, 0, 0}), "type tags without a comma"},
      {std::string("/vol\0\0\0\0,is\0", 12) + bytes({0, 0, 0, 3, 'a', 0, 0, 0}), "a string argument"},
      {std::string("/vol\0\0\0\0,if\0", 12) + bytes({0, 0, 0, 3, 0x7F, 0xC0, 0, 0}), "a NaN float"},
      {std::string("/vol\0\0\0\0,if\0", 12) + bytes({0, 0, 0, 3, 0x7F, 0x80, 0, 0}), "an infinite float"},
      {std::string("#bundle\0", 8) + bytes({0, 0, 0, 0, 0, 0, 0, 1}), "a bundle"},
      {std::string("/vol", 4), "an address without its NUL"},
      {std::string(2048, '/'), "too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(decode(c.data).has_value());
  }
}

TEST(SimOsc, MessagesApplyLikeTheMixerCommands) {
  struct Case {
    std::string datagram;
    int track;
    // A slash-separated path into the get_track_info reply; a number picks an array element, so
    // "sends/1/value" is the value of the second send.
    const char* path;
    double expected;
    const char* why;
  };
  const Case cases[] = {
      {kVol, 3, "volume", 0.5, "the exact /vol bytes set track 3 volume to 0.5"},
      {testsupport::sim_osc_bytes("/pan", {{'i', 1}, {'f', -0.5}}), 1, "panning", -0.5, "/pan"},
      {testsupport::sim_osc_bytes("/send", {{'i', 0}, {'i', 1}, {'f', 0.75}}), 0, "sends/1/value", 0.75, "/send"},
      {testsupport::sim_osc_bytes("/vol", {{'i', 2}, {'f', 3.0}}), 2, "volume", 1.0, "held to the fader range, as the command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SimHarness h;
    auto m = decode(c.datagram);
    // Stops the test here if decoding failed, since the next line dereferences the optional.
    ASSERT_TRUE(m);
    EXPECT_TRUE(h.sim.apply_osc(*m));
    const Json info = h.ok("get_track_info", O({{"track_index", c.track}}));
    // The inputs have exact float values, so nothing is lost on the way to double. Volume 3.0 is
    // accepted and held to 1.0 rather than refused.
    EXPECT_DOUBLE_EQ(testsupport::sim_json_at(info, c.path).as_number(), c.expected);
  }
}

TEST(SimOsc, MessagesAreLoggedAndUnknownOnesIgnored) {
  SimHarness h;
  EXPECT_TRUE(h.sim.apply_osc(*decode(kVol)));
  EXPECT_FALSE(h.sim.apply_osc(*decode(testsupport::sim_osc_bytes("/vol", {{'i', 42}, {'f', 0.5}})))) << "no track 42";
  // The datagram is well formed and decodes; it is apply_osc that turns down the address.
  EXPECT_FALSE(h.sim.apply_osc(*decode(testsupport::sim_osc_bytes("/tempo", {{'f', 90}}))));
  EXPECT_FALSE(h.sim.apply_osc(*decode(testsupport::sim_osc_bytes("/vol", {{'i', 1}})))) << "a volume missing";
  const Json log = h.ok("sim_log");
  // All four messages are logged, including the three that were not applied, so the log shows what
  // arrived rather than what took effect.
  ASSERT_EQ(log.size(), 4u);
  // Entries from OSC carry the address behind an "osc:" prefix and the arguments as a plain array,
  // without their type tags.
  EXPECT_EQ(log.get_array()[0], Json(O({{"type", "osc:/vol"}, {"params", O({{"args", JsonArray{3, 0.5}}})}})));
  EXPECT_EQ(log.get_array()[2].at("type"), Json("osc:/tempo"));
  const Json stats = h.ok("sim_stats");
  EXPECT_EQ(stats.at("udp_datagrams"), Json(4));
  // Only the first message changed the set; the other three count as datagrams but not as applied.
  EXPECT_EQ(stats.at("udp_applied"), Json(1));
}

}  // namespace
