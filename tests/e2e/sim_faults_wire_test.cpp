// Each fault mode of corvalink-live-sim as the bridge meets it on the wire: late, split, huge,
// unfinished, followed by garbage, dropped, or an error; then the simulator serves normally.
#include <gtest/gtest.h>

#include <string>

#include "support/sim_client.h"

using namespace corvalink;


namespace {

using namespace testsupport;

Json O(JsonObject o) { return Json(std::move(o)); }

const std::string kMute = R"({"params":{"mute":true,"track_index":2},"type":"set_track_mute"})";

void arm(SimProcess& sim, JsonObject fault) { sim.result("sim_fault", Json(std::move(fault))); }

bool muted(SimProcess& sim) { return sim.result("get_track_info", O({{"track_index", 2}})).at("mute").as_bool(); }

TEST(SimWireFaults, RepliesThatStillArriveWhole) {
  struct Case {
    JsonObject fault;
    const char* why;
  };
  const Case cases[] = {
      {{{"mode", "slow"}, {"delay_ms", 300}}, "slow"},
      {{{"mode", "split"}, {"pieces", 5}, {"gap_ms", 30}}, "split into five writes"},
      {{{"mode", "oversized"}, {"bytes", 3 << 20}}, "three megabytes"},
  };
  SimProcess sim;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    arm(sim, c.fault);
    SimConnection conn(sim.tcp_port());
    ASSERT_TRUE(conn.send_raw(kMute));
    std::string raw;
    auto reply = conn.read_reply(20s, &raw);
    ASSERT_TRUE(reply) << raw.substr(0, 200);
    EXPECT_EQ(reply->at("status"), Json("success"));
    EXPECT_EQ(reply->at("result").at("mute"), Json(true));
    if (c.fault.count("bytes")) {
      EXPECT_GE(raw.size(), static_cast<std::size_t>(3 << 20));
    }
    EXPECT_TRUE(muted(sim));
    auto next = conn.request("get_session_info");
    ASSERT_TRUE(next) << "only one reply is affected";
  }
}

TEST(SimWireFaults, ErrorRepliesForTheNextCountCommands) {
  SimProcess sim;
  arm(sim, {{"mode", "error"}, {"message", "Live is busy"}, {"count", 2}});
  SimConnection conn(sim.tcp_port());
  for (int i = 0; i < 2; ++i) {
    auto r = conn.request("set_track_mute", O({{"track_index", 2}, {"mute", true}}));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, Json(O({{"message", "Live is busy"}, {"status", "error"}})));
  }
  EXPECT_FALSE(muted(sim)) << "failed commands do nothing";
  auto ok = conn.request("get_session_info");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->at("status"), Json("success"));
}

TEST(SimWireFaults, NeverCompleteHoldsTheConnectionOpen) {
  SimProcess sim;
  arm(sim, {{"mode", "never_complete"}});
  SimConnection conn(sim.tcp_port());
  ASSERT_TRUE(conn.send_raw(kMute));
  std::string raw;
  EXPECT_FALSE(conn.read_reply(1s, &raw));
  EXPECT_FALSE(raw.empty()) << "part of a reply arrived";
  EXPECT_EQ(raw[0], '{');
  EXPECT_FALSE(conn.socket().closed_without_answer(200ms)) << "the connection stays open";
  EXPECT_EQ(sim.result("get_session_info").at("track_count"), Json(5)) << "other connections are served";
}

TEST(SimWireFaults, TrailingGarbageNeverParses) {
  SimProcess sim;
  arm(sim, {{"mode", "trailing_garbage"}});
  SimConnection conn(sim.tcp_port());
  ASSERT_TRUE(conn.send_raw(kMute));
  const std::string raw = conn.socket().read_all(1s);
  ASSERT_FALSE(raw.empty());
  EXPECT_THROW(Json::parse(raw), std::runtime_error);
  const std::size_t end = raw.find('}', raw.find("\"status\""));
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(Json::parse(raw.substr(0, end + 1)).at("status"), Json("success")) << "a valid reply comes first";
}

TEST(SimWireFaults, DropClosesWithoutAReply) {
  SimProcess sim;
  arm(sim, {{"mode", "drop"}});
  SimConnection conn(sim.tcp_port());
  ASSERT_TRUE(conn.send_raw(kMute));
  EXPECT_TRUE(conn.socket().closed_without_answer());
  EXPECT_FALSE(muted(sim)) << "a dropped command is not run";
  EXPECT_EQ(sim.result("sim_log").get_array().back().at("type"), Json("get_track_info"));
}

}  // namespace
