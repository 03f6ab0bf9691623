// The routes that leave a job behind (a fixed-length recording's stop, a nudge's restore), called
// in process on the App's services with the Live link on the real simulator: a full or stopped
// queue refuses them before Live hears anything, and a later recording replaces the pending stop.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "api/arrangement.h"
#include "api/transport.h"
#include "support/sim.h"
#include "support/test_services.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

Reply post(Services& services, Reply (*route)(const ControlServices&, Request&), const char* body) {
  Request req;
  req.body = Json::parse(body);
  req.client_id = "phone";
  return route(services.control(), req);
}

std::string refusal_text(const char* error) {
  Json r = Json::object();
  r["ok"] = false;
  r["error"] = error;
  return r.dump();
}

// A recording started without its stop would never end, and a nudge without its restore would
// leave the tempo moved: neither may reach Live when its job has no place.
TEST(DelayedJobRoutes, NoPlaceForTheJobNothingSentToLive) {
  SimProcess sim;
  TestServices t(sim.tcp_port(), sim.udp_port());
  for (std::size_t i = 0; i < DelayedTasks::kMaxWaiting; ++i) ASSERT_TRUE(t.tasks.run_after(1h, [] {}));
  sim_clear_log(sim);

  const struct {
    const char* why;
    Reply (*route)(const ControlServices&, Request&);
    const char* body;
  } requests[] = {
      {"fixed-length recording", post_arrangement, R"({"action":"fixed_rec","bars":2})"},
      {"tempo nudge", post_transport, R"({"action":"nudge","delta":3,"base_tempo":120})"},
  };
  for (bool stopped : {false, true}) {
    if (stopped) t.tasks.stop();
    for (const auto& r : requests) {
      SCOPED_TRACE(std::string(r.why) + (stopped ? ", queue stopped" : ", queue full"));
      const Reply reply = post(t.services, r.route, r.body);
      EXPECT_EQ(reply.status, 503);
      EXPECT_EQ(reply.body.dump(), refusal_text(kTooManyDelayedJobs));
      EXPECT_EQ(sim_command_log(sim, true).dump(), "[]");
    }
  }
  EXPECT_EQ(sim.result("get_session_info").at("record_mode"), Json(false));
}

// The earlier recording's stop would end the later one early: it is dropped, the later one's
// runs when due, and then nothing is left waiting.
TEST(DelayedJobRoutes, LaterRecordingReplacesThePendingStop) {
  SimProcess sim;
  TestServices t(sim.tcp_port(), sim.udp_port());
  Json fast = Json::object();
  fast["tempo"] = 999;  // one bar of 4/4 in a quarter of a second
  sim.result("set_tempo", fast);

  ASSERT_EQ(post(t.services, post_arrangement, R"({"action":"fixed_rec","bars":64})").status, 200);
  EXPECT_EQ(t.tasks.waiting(), 1u);
  sim_clear_log(sim);
  ASSERT_EQ(post(t.services, post_arrangement, R"({"action":"fixed_rec","bars":1})").status, 200);
  EXPECT_EQ(t.tasks.waiting(), 1u) << "one stop waits, not two";

  ASSERT_TRUE(sim_eventually([&] { return sim_count(sim_command_log(sim), "set_record_mode") == 2; }))
      << "the one-bar recording's stop came";
  EXPECT_EQ(t.tasks.waiting(), 0u) << "the 64-bar stop was dropped";
  EXPECT_EQ(sim.result("get_session_info").at("record_mode"), Json(false));
}

}  // namespace
