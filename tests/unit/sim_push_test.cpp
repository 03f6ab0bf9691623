// The simulator's pushed messages: what each change of the set produces, and meter parts that
// fit a datagram.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "sim/commands/simulator.h"
#include "sim/data/demo_set.h"
#include "sim/push/push_messages.h"

using namespace corvalink;
using namespace corvalink::sim;

namespace {

Json O(JsonObject o) { return Json(std::move(o)); }

// The demo set on a clock the test holds.
struct DemoSim {
  explicit DemoSim(double now) {
    sim.set_clock([this] { return clock; });
    clock = now;
    sim.load(demo_set_description());
  }
  Simulator sim;
  double clock = 0.0;
};

PushView capture(Simulator& sim) {
  PushView v;
  sim.read_set([&](const LiveSet& set, double now) { v = capture_view(set, now); });
  return v;
}

struct Change {
  const char* what;
  const char* command;
  Json params;
  const char* type;    // the message it must produce
  const char* member;  // a member that message carries
};

TEST(SimPush, EachChangeIsToldByItsMessage) {
  const Change changes[] = {
      {"play", "start_playback", Json::object(), "song", "is_playing"},
      {"tempo", "set_tempo", O({{"tempo", 131.0}}), "song", "tempo"},
      {"clip fired", "fire_clip", O({{"track_index", 0}, {"clip_index", 0}}), "slots", "slots"},
      {"volume moved", "set_track_volume", O({{"track_index", 2}, {"volume", 0.4}}), "mixer", "tracks"},
      {"send moved", "set_track_send", O({{"track_index", 2}, {"send_index", 0}, {"value", 0.4}}), "mixer", "tracks"},
      {"track muted", "set_track_mute", O({{"track_index", 0}, {"mute", true}}), "mixer", "tracks"},
      {"track renamed", "set_track_name", O({{"track_index", 1}, {"name", "Lead"}}), "structure", "what"},
      {"track added", "create_midi_track", O({{"index", -1}}), "structure", "what"},
      {"device removed", "delete_device", O({{"track_index", 1}, {"device_index", 0}}), "structure", "what"},
      {"scene added", "scene_action", O({{"action", "create"}, {"scene_index", -1}}), "structure", "what"},
      {"selection", "select_track", O({{"track_index", 3}}), "selection", "selected_track"},
  };
  for (const Change& c : changes) {
    DemoSim demo(100.0);
    Simulator& sim = demo.sim;
    const PushView before = capture(sim);
    const Json reply = sim.command(c.command, c.params);
    ASSERT_EQ(reply.at("status"), Json("success")) << c.what << ": " << reply.dump();
    const std::vector<Json> messages = change_messages(&before, capture(sim));
    bool found = false;
    for (const Json& m : messages) found = found || (m.at("t") == Json(c.type) && m.get_object().contains(c.member));
    EXPECT_TRUE(found) << c.what << " gave " << Json(JsonArray(messages.begin(), messages.end())).dump();
    if (std::string(c.type) == "structure") {
      for (const Json& m : messages) EXPECT_NE(m.at("t"), Json("slots")) << c.what << ": rows no longer line up";
    }
  }
}

TEST(SimPush, NothingChangedTellsNothingAndAFirstLookTellsTheSong) {
  DemoSim demo(5.0);
  Simulator& sim = demo.sim;
  const PushView view = capture(sim);
  EXPECT_TRUE(change_messages(&view, capture(sim)).empty());
  const std::vector<Json> first = change_messages(nullptr, view);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front().at("t"), Json("song"));
  for (const char* member : {"is_playing", "tempo", "current_song_time", "loop", "loop_start", "loop_length",
                             "metronome", "record_mode"}) {
    EXPECT_TRUE(first.front().get_object().contains(member)) << member;
  }
}

// A set too large for one datagram: every part fits, the parts list every track once and in
// order, the master once, and the numbers follow on.
TEST(SimPush, MetersOfALargeSetAreCutIntoPartsThatFit) {
  for (const int tracks : {64, 1500}) {
    MeterLevels levels;
    for (int i = 0; i < tracks; ++i) levels.tracks.push_back(Level{1.123, 0.456});
    levels.master = Level{1.5, 1.25};
    long long seq = 7;
    const std::vector<std::string> parts = datagrams(meters_message(levels), seq);
    EXPECT_EQ(parts.size() > 1, tracks > 64) << tracks;
    long long expected_seq = 7, next_track = 0;
    int masters = 0;
    for (const std::string& text : parts) {
      EXPECT_LE(text.size(), kPushDatagramLimit);
      const Json part = Json::parse(text);
      EXPECT_EQ(part.at("seq").as_int(), expected_seq++);
      EXPECT_EQ(part.at("first").as_int(), next_track);
      next_track += static_cast<long long>(part.at("levels").get_array().size());
      if (part.get_object().contains("master")) {
        ++masters;
        EXPECT_EQ(next_track, tracks) << "the master ends the list";
      }
    }
    EXPECT_EQ(next_track, tracks);
    EXPECT_EQ(masters, 1);
    EXPECT_EQ(seq, expected_seq);
  }
}

TEST(SimPush, MetersMoveOnlyWhileAClipPlays) {
  DemoSim demo(10.0);
  Simulator& sim = demo.sim;
  EXPECT_TRUE(capture(sim).meters.silent());
  sim.command("fire_clip", O({{"track_index", 0}, {"clip_index", 0}}));
  const PushView playing = capture(sim);
  EXPECT_FALSE(playing.meters.silent());
  EXPECT_GT(playing.meters.tracks.at(0).left, 0.0);
  EXPECT_EQ(playing.meters.tracks.at(1).left, 0.0) << "a track without a playing clip is silent";
  sim.command("set_track_mute", O({{"track_index", 0}, {"mute", true}}));
  EXPECT_TRUE(capture(sim).meters.silent()) << "a muted track is silent";
}

// Faders at +6 dB over several playing clips would sum far above 0 dB; Live's meters stop there.
TEST(SimPush, MetersStopAtFullScale) {
  DemoSim demo(10.0);
  Simulator& sim = demo.sim;
  for (int track = 0; track < 3; ++track) {
    sim.command("fire_clip", O({{"track_index", track}, {"clip_index", 0}}));
    sim.command("set_track_volume", O({{"track_index", track}, {"volume", 1.0}}));
  }
  for (double t = 10.0; t < 12.0; t += 0.05) {
    demo.clock = t;
    const MeterLevels m = capture(sim).meters;
    EXPECT_LE(std::max(m.master.left, m.master.right), 1.0) << "master at " << t;
    for (const Level& l : m.tracks) EXPECT_LE(std::max(l.left, l.right), 1.0) << "a track at " << t;
  }
}

}  // namespace
