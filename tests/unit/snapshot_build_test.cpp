// build_snapshot against a scripted control script: which devices get their parameters asked
// for, what a failing or odd answer does to the document, and when the cache's smooth flag changes.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "live/snapshot.h"

using namespace corvalink;

namespace {

// Lets answers be written as JSON text, including odd ones such as a string where a number
// belongs.
Json J(const char* text) { return Json::parse(text); }

// Answers from fixed tables and records every command; a parameter answer can be a throw.
struct ScriptedLive {
  // track_count is independent of `tracks`, so a test can announce more tracks than the script
  // holds and make the reads beyond them fail.
  Json session = J(R"({"track_count":1,"tempo":120.0})");
  std::vector<Json> tracks;
  // Parameters answer for device d, by its "device_index"; the default is one "Device On".
  std::function<Json(std::int64_t device)> parameters = [](std::int64_t) {
    return J(R"({"parameters":[{"name":"Device On","value":1.0},{"name":"Gain","value":0.5}]})");
  };
  std::vector<std::string> sent;
  // Device indices in the order asked, including requests whose answer was a throw.
  std::vector<std::int64_t> params_asked;

  // The returned command keeps a pointer to this object, so the object must outlive it and any
  // cache built on it. In return, changing `session` or `tracks` between two builds is seen by the
  // next one.
  LiveCommand command() {
    return [this](const std::string& type, const Json& params) -> Json {
      sent.push_back(type);
      if (type == "get_session_info") return session;
      if (type == "get_track_info") {
        // A negative index turns into a huge unsigned one and so fails the range check too.
        const auto i = static_cast<std::size_t>(params.at("track_index").get_int());
        if (i >= tracks.size()) throw std::runtime_error("Track index out of range");
        return tracks[i];
      }
      // Whatever is neither the session nor a track is taken as a parameter request. It is
      // recorded before the answer is made, so that a throwing answer still counts as asked.
      params_asked.push_back(params.at("device_index").get_int());
      return parameters(params.at("device_index").get_int());
    };
  }
};

// Gives each device its position as its index. Tests that need the two to differ write the JSON
// themselves.
Json track_with_devices(const std::vector<std::string>& names) {
  Json devices = Json::array();
  for (std::size_t i = 0; i < names.size(); ++i) {
    devices.push_back(JsonObject{{"index", static_cast<std::int64_t>(i)}, {"name", names[i]}});
  }
  return JsonObject{{"name", "T"}, {"devices", devices}};
}

// Returns the devices' own indices, not their positions in the list, which differ once a device
// has been hidden.
std::vector<std::int64_t> loaded_indices(const Json& track) {
  std::vector<std::int64_t> out;
  for (const Json& d : track.at("devices").get_array()) {
    if (d.at("loaded").get_bool()) out.push_back(d.at("device_index").get_int());
  }
  return out;
}

// `asked` and `loaded` are separate because a device can be asked for its parameters and still not
// end up loaded.
struct RackCase {
  const char* why;
  std::vector<std::string> devices;
  std::function<Json(std::int64_t)> parameters;  // null: the default answer
  std::vector<std::int64_t> asked;
  std::vector<std::int64_t> loaded;
};

// Devices are tried in order until three have loaded; after that only the marked ones are asked.
// With A, B, C, D and a marked fifth, index 3 is skipped and 4 is loaded.
TEST(SnapshotBuild, WhichDevicesAFullBuildLoads) {
  // Device 0 answers without parameters, so it is asked but takes none of the three places: 1, 2
  // and 3 load instead.
  const auto empty_for_first = [](std::int64_t d) {
    return d == 0 ? J(R"({"parameters":[]})") : J(R"({"parameters":[{"name":"Device On","value":1}]})");
  };
  // Same expectation as for the empty list, but reached through an exception, which must not leave
  // the build.
  const auto throw_for_first = [](std::int64_t d) -> Json {
    if (d == 0) throw std::runtime_error("Device gone");
    return J(R"({"parameters":[{"name":"X","value":1}]})");
  };
  const std::vector<RackCase> cases = {
      {"five ordinary devices: the first three", {"A", "B", "C", "D", "E"}, nullptr, {0, 1, 2}, {0, 1, 2}},
      {"a marked fifth device is loaded beyond the three", {"A", "B", "C", "D", "Vestra-B Master"}, nullptr,
       {0, 1, 2, 4}, {0, 1, 2, 4}},
      {"a marked device early counts towards the three", {"A", "Vestra-A Mix", "B", "C"}, nullptr, {0, 1, 2},
       {0, 1, 2}},
      {"an empty parameter list does not count: the fourth is loaded", {"A", "B", "C", "D", "E"}, empty_for_first,
       {0, 1, 2, 3}, {1, 2, 3}},
      {"a failing request does not count and does not stop the build", {"A", "B", "C", "D"}, throw_for_first,
       {0, 1, 2, 3}, {1, 2, 3}},
      {"every marked device past the three", {"A", "B", "C", "x Vestra-Z", "Vestra-A 2"}, nullptr, {0, 1, 2, 3, 4},
       {0, 1, 2, 3, 4}},
  };
  for (const RackCase& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptedLive live;
    live.tracks = {track_with_devices(c.devices)};
    // A null entry keeps the script's default answer; assigning it would leave an empty function
    // that throws when called.
    if (c.parameters) live.parameters = c.parameters;
    // one_at_a_time turns the single-command script into the batch interface that build_snapshot
    // takes.
    const Json snap = build_snapshot(true, one_at_a_time(live.command()), BridgeFacts{});
    const Json& track = snap.at("tracks").get_array().at(0);
    EXPECT_EQ(live.params_asked, c.asked);
    EXPECT_EQ(loaded_indices(track), c.loaded);
    EXPECT_EQ(track.at("devices").size(), c.devices.size()) << "every device is listed, loaded or not";
    // Must hold before the loop, which indexes racks by position in c.loaded.
    ASSERT_EQ(track.at("racks").size(), c.loaded.size()) << "racks repeats the loaded devices";
    for (std::size_t i = 0; i < c.loaded.size(); ++i) {
      // c.loaded holds device indices, yet can be used as positions here because
      // track_with_devices makes the two equal.
      EXPECT_EQ(track.at("racks").get_array()[i], track.at("devices").get_array()[static_cast<std::size_t>(c.loaded[i])]);
    }
  }
}

// With no parameters to read a state from, the device is shown as on, and `parameters` is an empty
// array rather than missing.
TEST(SnapshotBuild, AFailedParameterRequestLeavesTheDeviceOnAndEmpty) {
  ScriptedLive live;
  live.tracks = {track_with_devices({"A"})};
  live.parameters = [](std::int64_t) -> Json { throw std::runtime_error("Device gone"); };
  const Json dev = build_snapshot(true, one_at_a_time(live.command()), BridgeFacts{}).at("tracks").get_array()[0].at("devices").get_array()[0];
  EXPECT_EQ(dev.at("is_on"), Json(true));
  EXPECT_EQ(dev.at("loaded"), Json(false));
  EXPECT_EQ(dev.at("parameters"), Json::array());
}

TEST(SnapshotBuild, ALightBuildAsksNoParameters) {
  ScriptedLive live;
  // Includes a marked device, to show that the marker does not force a request in a light build.
  live.tracks = {track_with_devices({"A", "Vestra-B"})};
  const Json snap = build_snapshot(false, one_at_a_time(live.command()), BridgeFacts{});
  EXPECT_TRUE(live.params_asked.empty());
  // The racks key is still there, as an empty array, so readers need not handle its absence.
  EXPECT_EQ(snap.at("tracks").get_array()[0].at("racks"), Json::array());
}

TEST(SnapshotBuild, SmoothDeviceIsHiddenAndFlagged) {
  ScriptedLive live;
  live.tracks = {J(R"({"devices":[{"index":0,"name":"Tessarune-LOM-Smooth"},{"index":1,"name":"EQ Eight"}]})")};
  // The flag lives in the cache, so this test goes through SnapshotCache instead of calling
  // build_snapshot directly.
  SnapshotCache cache(one_at_a_time(live.command()), BridgeFacts{});
  const Json snap = cache.fetch_full_state(true);
  const Json& track = snap.at("tracks").get_array()[0];
  ASSERT_EQ(track.at("devices").size(), 1u);
  EXPECT_EQ(track.at("devices").get_array()[0].at("name"), Json("EQ Eight"));
  EXPECT_EQ(track.at("devices").get_array()[0].at("device_index"), Json(1)) << "its own index, not its position";
  EXPECT_EQ(live.params_asked, std::vector<std::int64_t>{1}) << "the smooth device's parameters are never asked";
  EXPECT_EQ(snap.at("smooth_lom"), Json(true));
  EXPECT_TRUE(cache.smooth_active());

  live.tracks = {track_with_devices({"EQ Eight"})};
  // Forces the next fetch to build from the changed tracks instead of reusing the earlier
  // snapshot.
  cache.invalidate_cache();
  // A light build this time: the flag comes from the device names, so no parameters are needed to
  // update it.
  EXPECT_EQ(cache.fetch_full_state(false).at("smooth_lom"), Json(false));
  EXPECT_FALSE(cache.smooth_active()) << "each build sets the flag, also back to false";
}

TEST(SnapshotBuild, TrackCountReadings) {
  struct Case {
    const char* why;
    const char* session;
    std::size_t tracks;
  };
  const Case cases[] = {
      {"a double count is truncated", R"({"track_count":2.9})", 2},
      {"a boolean count reads 1", R"({"track_count":true})", 1},
      {"a string count reads 0", R"({"track_count":"2"})", 0},
      {"a negative count reads as no tracks", R"({"track_count":-4})", 0},
      {"a non-object session gives no tracks", R"("busy")", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptedLive live;
    live.session = J(c.session);
    // Three tracks are more than any case reads, so the number in the snapshot depends on the
    // count alone and no read fails.
    live.tracks = {track_with_devices({}), track_with_devices({}), track_with_devices({})};
    const Json snap = build_snapshot(false, one_at_a_time(live.command()), BridgeFacts{});
    EXPECT_EQ(snap.at("tracks").size(), c.tracks);
    EXPECT_EQ(snap.at("session"), live.session) << "the session is passed on unchanged";
  }
}

// Asking for the expected tracks along with the session saves a round trip when the count has not
// changed. A wrong guess may cost a second batch but must not alter the result.
TEST(SnapshotBuild, TheLastSnapshotsTracksAreAskedWithTheSession) {
  struct Case {
    const char* why;
    std::size_t expected;                // tracks of the last snapshot
    int tracks;                          // tracks of the set now
    std::vector<std::size_t> batches;    // commands per batch
  };
  // Batch sizes include the session: 3 expected tracks make one batch of 4. With 2 expected and 4
  // present, the first batch is 1 + 2 and the second holds the 2 new ones. With 5 expected and 2
  // present, the batch of 6 contains three failing reads, which must not fail the build.
  const Case cases[] = {
      {"no snapshot yet: the session, then the tracks", 0, 2, {1, 2}},
      {"as many tracks as last time: one batch", 3, 3, {4}},
      {"tracks added: the new ones after the session", 2, 4, {3, 2}},
      {"tracks removed: reads past the count are dropped, failed or not", 5, 2, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptedLive live;
    live.session = JsonObject{{"track_count", c.tracks}};
    for (int i = 0; i < c.tracks; ++i) live.tracks.push_back(JsonObject{{"name", "T" + std::to_string(i)}});
    std::vector<std::size_t> batches;
    const LiveBatch sequential = one_at_a_time(live.command());
    // Only notes the size of each batch before handing it on, so the answers are those of the
    // plain script.
    const LiveBatch counted = [&](const std::vector<LiveRequest>& requests) {
      batches.push_back(requests.size());
      return sequential(requests);
    };
    const Json snap = build_snapshot(false, counted, BridgeFacts{}, c.expected);
    EXPECT_EQ(batches, c.batches);
    // Also protects the back() below, which needs at least one track.
    ASSERT_EQ(snap.at("tracks").size(), static_cast<std::size_t>(c.tracks));
    // The last name shows that the right tracks were kept and in order, not just the right number
    // of them.
    EXPECT_EQ(snap.at("tracks").get_array().back().at("name"), Json("T" + std::to_string(c.tracks - 1)));
  }
}

// The flag may change only once a build has succeeded, so the two cases start it at opposite
// values, each with a first track that would flip it.
TEST(SnapshotBuild, AFailingTrackFailsTheBuildAndLeavesTheSmoothFlag) {
  struct Case {
    const char* why;
    bool flag_before;
    const char* track0;
  };
  const Case cases[] = {
      {"a smooth device on a track read before the failure does not raise the flag", false,
       R"({"devices":[{"index":0,"name":"Tessarune-LOM-Smooth"}]})"},
      {"no smooth device before the failure does not clear the flag", true, R"({"devices":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ScriptedLive live;
    SnapshotCache cache(one_at_a_time(live.command()), BridgeFacts{});
    // Raises the flag through a real successful build, then drops that snapshot so that the
    // failing fetch below has to build again.
    if (c.flag_before) {
      live.tracks = {J(R"({"devices":[{"index":0,"name":"Tessarune-LOM-Smooth"}]})")};
      cache.fetch_full_state(false);
      ASSERT_TRUE(cache.smooth_active());
      cache.invalidate_cache();
    }
    // Two tracks announced and one scripted: track 0 is answered and track 1 fails inside the
    // range of the count, so unlike a read past the count it cannot be dropped.
    live.session = J(R"({"track_count":2})");
    live.tracks = {J(c.track0)};  // track 1 throws
    try {
      cache.fetch_full_state(false);
      ADD_FAILURE() << "the build should have failed";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Track index out of range") << "the script's message, unchanged";
    }
    EXPECT_EQ(cache.smooth_active(), c.flag_before);
  }
}

}  // namespace
