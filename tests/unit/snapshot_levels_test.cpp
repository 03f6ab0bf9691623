// A snapshot asked level by level (every track at once, then every device at once, with or
// without the tracks asked together with the session) is the very document that asking one
// command at a time gives, and asks the same commands: on the demo set and on a generated
// 64-track set with marked devices, unreadable devices and the smooth device.
#include <gtest/gtest.h>

#include <algorithm>

#include "live/live_client.h"
#include "live/snapshot.h"
#include "support/live_secret.h"
#include "support/sim.h"

using namespace corvalink;

namespace {

using namespace testsupport;

// 64 tracks with 0 to 6 devices each, a marked device now and then, and devices whose parameters
// cannot be read, so that the loading rule has to look past failures on many tracks.
Json generated_set() {
  const char* names[] = {"EQ Eight", "Compressor", "Vestra-A Mixer", "Reverb", "Saturator", "Vestra-B Master Bus",
                         "Delay"};
  JsonArray tracks;
  for (int t = 0; t < 64; ++t) {
    JsonArray devices;
    for (int d = 0; d < t % 7; ++d) {
      JsonObject dev{{"name", names[(t + 3 * d) % 7]}};
      if ((t * 7 + d) % 4 == 0) dev["read_error"] = "Plug-in missing";
      devices.push_back(std::move(dev));
    }
    tracks.push_back(JsonObject{{"name", "T" + std::to_string(t)}, {"devices", std::move(devices)}});
  }
  return JsonObject{{"name", "Generated"}, {"tracks", std::move(tracks)}, {"smooth_device", 5}};
}

// The commands of a log as sorted text, to compare what two builds asked regardless of order.
std::vector<std::string> asked(const Json& log) {
  std::vector<std::string> out;
  for (const Json& entry : log.get_array()) out.push_back(entry.dump());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SnapshotLevels, SameDocumentAndCommandsAsOneCommandAtATime) {
  SimProcess sim;
  LiveClient live("127.0.0.1", sim.tcp_port(), sim.udp_port(), kTestLiveSecret);
  const LiveBatch pipelined = [&](const std::vector<LiveRequest>& r) { return live.cmd_all(r); };
  const LiveBatch one_by_one = one_at_a_time([&](const std::string& type, const Json& p) { return live.cmd(type, p); });
  struct Case {
    const char* why;
    Json set;  // null: the demo set
  };
  const Case cases[] = {{"the demo set", Json()}, {"a generated 64-track set with unreadable devices", generated_set()}};
  for (const Case& c : cases) {
    if (!c.set.is_null()) sim.result("sim_load_set", JsonObject{{"set", c.set}});
    for (bool full : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + (full ? ", full" : ", light"));
      sim_clear_log(sim);
      const Json expected = build_snapshot(full, one_by_one, BridgeFacts{8899, true});
      const std::vector<std::string> expected_asked = asked(sim_command_log(sim, true));
      const Json got = build_snapshot(full, pipelined, BridgeFacts{8899, true});
      EXPECT_EQ(got, expected);
      EXPECT_EQ(asked(sim_command_log(sim, true)), expected_asked);
      // As the cache builds it, with the tracks asked together with the session.
      const Json again = build_snapshot(full, pipelined, BridgeFacts{8899, true}, expected.at("tracks").size());
      EXPECT_EQ(again, expected);
      EXPECT_EQ(asked(sim_command_log(sim, true)), expected_asked);
    }
  }
}

}  // namespace
