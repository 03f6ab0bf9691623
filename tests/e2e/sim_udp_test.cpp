// corvalink-live-sim's UDP sides over real loopback: OSC smooth moves applied to the set, and
// session state pushed to a port the test listens on.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "support/sim_client.h"

using namespace corvalink;


namespace {

using namespace testsupport;

Json O(JsonObject o) { return Json(std::move(o)); }

double volume(SimProcess& sim, int track) {
  return sim.result("get_track_info", O({{"track_index", track}})).at("volume").as_number();
}

TEST(SimUdp, OscMovesReachTheSet) {
  SimProcess sim;
  // "/vol" NUL×4, ",if" NUL, track 3, 0.5: the bytes the bridge sends for a fader move.
  const std::string vol = std::string("/vol\0\0\0\0,if\0\0\0\0\x03\x3F\0\0\0", 20);
  ASSERT_TRUE(sim_send_udp(sim.udp_port(), "not osc"));
  ASSERT_TRUE(sim_send_udp(sim.udp_port(), vol));
  EXPECT_TRUE(sim_eventually([&] { return volume(sim, 3) == 0.5; }));
  ASSERT_TRUE(sim_send_udp(sim.udp_port(), sim_osc_bytes("/send", {{'i', 1}, {'i', 0}, {'f', 0.25}})));
  EXPECT_TRUE(sim_eventually([&] {
    return sim.result("get_track_info", O({{"track_index", 1}})).at("sends").get_array()[0].at("value").as_number() == 0.25;
  }));
  // Other tests on this machine may aim stray datagrams at a port they once probed, so counts
  // are lower bounds and the log is searched for this test's messages in order.
  const Json stats = sim.result("sim_stats");
  EXPECT_GE(stats.at("udp_datagrams").as_int(), 3);
  EXPECT_GE(stats.at("udp_malformed").as_int(), 1);
  const Json vol_entry = O({{"type", "osc:/vol"}, {"params", O({{"args", JsonArray{3, 0.5}}})}});
  const Json send_entry = O({{"type", "osc:/send"}, {"params", O({{"args", JsonArray{1, 0, 0.25}}})}});
  std::size_t found = 0;
  const Json log = sim.result("sim_log");
  for (const Json& e : log.get_array()) {
    if (found == 0 && e == vol_entry) found = 1;
    if (found == 1 && e == send_entry) found = 2;
  }
  EXPECT_EQ(found, 2u) << "both messages logged, in the order sent";
}

// A UDP socket on 127.0.0.1 with a system-chosen port, closed at destruction.
struct Listener {
  Listener() {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
  std::optional<std::string> receive(int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return std::nullopt;
    char buf[9000];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
  }
  int fd = -1;
  int port = 0;
};

TEST(SimUdp, SessionStateIsPushedAtTheRate) {
  Listener l;
  SimProcess sim({"--no-push", "--push-rate", "20", "--push-port", std::to_string(l.port)});
  for (int i = 0; i < 3; ++i) {
    auto d = l.receive(10000);
    ASSERT_TRUE(d) << "datagram " << i;
    EXPECT_LE(d->size(), 8191u);
    const Json s = Json::parse(*d);
    EXPECT_EQ(s.at("track_count"), Json(5));
    EXPECT_TRUE(s.at("tempo").is_int() || s.at("tempo").is_number());
    EXPECT_TRUE(s.at("is_playing").is_bool());
    EXPECT_FALSE(s.at("current_song_time").is_null());
  }
  sim.result("set_tempo", O({{"tempo", 99.0}}));
  EXPECT_TRUE(sim_eventually([&] {
    auto d = l.receive(1000);
    return d && Json::parse(*d).at("tempo").as_number() == 99.0;
  })) << "pushes carry the current state";
}

// What changes in the set, whoever changes it, arrives as typed datagrams numbered one by one.
TEST(SimUdp, ChangesArePushedAsTheyHappen) {
  Listener l;
  SimProcess sim({"--push-port", std::to_string(l.port)});
  long long last_seq = 0;
  bool gap = false;
  // The next datagram of type `t` that `accept` takes, reading on until then.
  auto next = [&](const std::string& t, auto accept) -> std::optional<Json> {
    for (int i = 0; i < 400; ++i) {
      auto d = l.receive(2000);
      if (!d) return std::nullopt;
      EXPECT_LE(d->size(), 8191u);
      Json m = Json::parse(*d);
      const long long seq = m.at("seq").as_int();
      gap = gap || (last_seq != 0 && seq != last_seq + 1);
      last_seq = seq;
      if (m.at("t").as_string() == t && accept(m)) return m;
    }
    return std::nullopt;
  };
  auto any = [](const Json&) { return true; };
  ASSERT_TRUE(next("song", any)) << "the transport is told at once";

  sim.result("fire_clip", O({{"track_index", 0}, {"clip_index", 0}}));
  auto slots = next("slots", any);
  ASSERT_TRUE(slots);
  const Json& slot = slots->at("slots").get_array().at(0);
  EXPECT_EQ(slot.at("track"), Json(0));
  EXPECT_EQ(slot.at("is_playing"), Json(true));
  EXPECT_TRUE(next("meters", [](const Json& m) { return m.at("levels").get_array().at(0).get_array().at(0).as_number() > 0; }))
      << "a playing clip sounds";

  sim.result("set_track_volume", O({{"track_index", 1}, {"volume", 0.5}}));
  auto mixer = next("mixer", any);
  ASSERT_TRUE(mixer);
  const Json& row = mixer->at("tracks").get_array().at(0);
  EXPECT_EQ(row.at("index"), Json(1));
  EXPECT_EQ(row.at("volume").as_number(), 0.5);
  EXPECT_EQ(row.at("volume_str"), Json("-14.0 dB"));
  EXPECT_FALSE(row.get_object().contains("mute")) << "only what changed";

  sim.result("stop_playback");
  EXPECT_TRUE(next("meters", [](const Json& m) { return m.at("master").get_array().at(0).as_number() == 0.0; })) << "meters fall to silence";
  EXPECT_FALSE(gap) << "sequence numbers grow by one";
}

}  // namespace
