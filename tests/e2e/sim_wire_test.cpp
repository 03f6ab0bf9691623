// corvalink-live-sim over real loopback TCP: readiness line, requests split or back to back,
// concurrent connections, garbage input, command-line handling and clean exit on signals.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "support/sim_client.h"

using namespace corvalink;


namespace {

using namespace testsupport;

// Runs the real simulator as a child process and talks to it over loopback TCP, checking how it
// splits a byte stream into requests and what its command line accepts. Tests start their own
// process, so a changed tempo or a broken connection in one cannot reach another. Raw writes
// through a SimConnection are used where the cut between requests matters, and whole requests
// where only the answer does. Waits for output or exit are polled or bounded by the helpers
// instead of assuming timing.
Json O(JsonObject o) { return Json(std::move(o)); }

const std::string kSessionInfo = R"({"params":{},"type":"get_session_info"})";

TEST(SimWire, ReadyLineNamesTheBoundPorts) {
  SimProcess sim;
  EXPECT_GT(sim.tcp_port(), 0);
  EXPECT_GT(sim.udp_port(), 0);
  EXPECT_NE(sim.tcp_port(), sim.udp_port());
  // Started without options, the simulator loads the demo set; the same five tracks are then read
  // back by a request, so the line and the served state must agree.
  EXPECT_NE(sim.ready_line().find("set demo, 5 tracks)"), std::string::npos) << sim.ready_line();
  EXPECT_EQ(sim.result("get_session_info").at("track_count"), Json(5));
}

TEST(SimWire, ARequestSplitAcrossWritesIsAnsweredOnce) {
  SimProcess sim;
  SimConnection c(sim.tcp_port());
  const std::string req = R"({"params":{"track_index":2},"type":"get_track_info"})";
  // The request is 52 bytes, so it goes out as seven pieces of 7 bytes and a last one of 3, which
  // substr shortens by itself.
  for (std::size_t at = 0; at < req.size(); at += 7) {
    ASSERT_TRUE(c.send_raw(req.substr(at, 7)));
    // The pause makes it likely that each piece reaches the simulator in a read of its own; sent
    // back to back, they could be merged into one.
    std::this_thread::sleep_for(5ms);
  }
  std::string raw;
  auto reply = c.read_reply(10s, &raw);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at("result").at("name"), Json("Keys"));
  EXPECT_EQ(raw.back(), '\n') << "replies end with a newline";
  // The first newline must also be the last byte. A second reply picked up by the same read would
  // put a newline earlier and fail here.
  EXPECT_EQ(raw.find('\n'), raw.size() - 1) << "exactly one reply";
}

TEST(SimWire, RequestsFollowOneAnotherOnOneConnection) {
  SimProcess sim;
  SimConnection c(sim.tcp_port());
  auto first = c.request("set_tempo", O({{"tempo", 101.0}}));
  auto second = c.request("get_session_info");
  ASSERT_TRUE(first && second);
  // The tempo set by the first request shows up in the second, so the change was applied by the
  // time it was acknowledged.
  EXPECT_EQ(second->at("result").at("tempo").as_number(), 101.0);

  // Two requests in one write get two replies, in order. Replies are compact JSON (no raw line
  // feeds) each followed by "\n", so the lines are the replies.
  ASSERT_TRUE(c.send_raw(R"({"params":{"track_index":0},"type":"get_track_info"})"
                         R"({"params":{"track_index":1},"type":"get_track_info"})"));
  std::string raw;
  // The two replies may arrive in separate reads, so the text gathers in raw, outside the lambda,
  // until two newlines are in.
  ASSERT_TRUE(sim_eventually([&] {
    raw += c.socket().read_all(50ms);
    return std::count(raw.begin(), raw.end(), '\n') >= 2;
  }));
  const std::size_t first_end = raw.find('\n');
  EXPECT_EQ(Json::parse(raw.substr(0, first_end)).at("result").at("name"), Json("Drums"));
  EXPECT_EQ(Json::parse(raw.substr(first_end + 1)).at("result").at("name"), Json("Bass"));
}

TEST(SimWire, ConnectionsAreServedAtTheSameTime) {
  SimProcess sim;
  SimConnection idle(sim.tcp_port());
  ASSERT_TRUE(idle.send_raw(R"({"params":{},"type":)"));  // half a request, held open
  SimConnection other(sim.tcp_port());
  auto reply = other.request("get_session_info");
  ASSERT_TRUE(reply) << "a connection waiting for the rest of its request must not block another";
  ASSERT_TRUE(idle.send_raw(R"("get_session_info"})"));
  EXPECT_TRUE(idle.read_reply());

  // A handful of clients hammering at once each get their own answers.
  std::vector<std::thread> clients;
  std::atomic<int> good{0};
  for (int k = 0; k < 8; ++k) {
    // k is captured by value because the loop goes on changing it while the threads run; the rest
    // is shared by reference and outlives them thanks to the joins below.
    clients.emplace_back([&, k] {
      SimConnection c(sim.tcp_port());
      for (int i = 0; i < 20; ++i) {
        // Eight clients share five tracks: clients 5, 6 and 7 ask for tracks 0, 1 and 2 again. The
        // index in the reply shows whether a client got another one's answer.
        auto r = c.request("get_track_info", O({{"track_index", k % 5}}));
        if (r && r->at("result").at("index") == Json(k % 5)) ++good;
      }
    });
  }
  for (auto& t : clients) t.join();
  // 8 clients times 20 requests. A missing reply or one for the wrong track leaves the count
  // short.
  EXPECT_EQ(good.load(), 160);
}

TEST(SimWire, GarbageIsAnsweredOrIgnoredButNeverFatal) {
  SimProcess sim;
  struct Case {
    // A std::string and not a char pointer, since the binary row begins with a NUL byte and needs
    // its explicit length of 3.
    std::string bytes;
    const char* message;  // empty: no reply expected (the request is still incomplete)
    const char* why;
  };
  const Case cases[] = {
      {"hello", "Invalid request: expected a JSON object", "plain text"},
      {"[1,2]", "Request must be a JSON object", "an array"},
      {R"({"type":"get_session_info",})", "Invalid JSON request: Expected '\"'", "balanced but invalid JSON"},
      {"{]", "Invalid JSON request: Expected '\"'", "mismatched brackets"},
      {R"({"params":{}})", "Request has no command type", "no type"},
      {R"({"params":{},"type":"launch_rockets"})", "Unknown command: launch_rockets", "unknown command"},
      {std::string("\x00\xff\x01", 3), "Invalid request: expected a JSON object", "binary bytes"},
      {R"({"type":"get_session_info")", "", "never completed: read until the client leaves"},
      {std::string(200000, '['), "", "deep nesting, never closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new connection for each row, so the unfinished bytes of one row cannot become the start of
    // the next row's request.
    SimConnection conn(sim.tcp_port());
    ASSERT_TRUE(conn.send_raw(c.bytes));
    if (std::string(c.message).empty()) {
      EXPECT_FALSE(conn.read_reply(300ms)) << "no reply to an incomplete request";
      continue;
    }
    auto reply = conn.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->at("status"), Json("error"));
    EXPECT_EQ(reply->at("message"), Json(c.message));
    // Asked on the same connection: whatever is left of the bad input must not be glued to the
    // front of this request.
    auto next = conn.request("get_session_info");
    ASSERT_TRUE(next) << "the connection is still usable";
    EXPECT_EQ(next->at("status"), Json("success"));
  }
  EXPECT_TRUE(sim.process().running());
  EXPECT_EQ(sim.result("get_session_info").at("track_count"), Json(5));
}

TEST(SimWire, SignalsStopItCleanly) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    SimProcess sim;
    SimConnection busy(sim.tcp_port());
    ASSERT_TRUE(busy.send_raw(R"({"params":{},)"));  // a connection mid-request must not hold it up
    sim.process().signal(sig);
    EXPECT_EQ(sim.process().wait_exit(), 0);
  }
}

TEST(SimWire, CommandLine) {
  {
    // Run as a bare Process because these runs end by themselves instead of serving: status 0 for
    // help, 2 for a bad option value.
    Process help(ProcessOptions{bin_path("corvalink-live-sim"), {"--help"}, {}, {}, ""});
    EXPECT_EQ(help.wait_exit(), 0);
    // Output is collected by reader threads that may lag the exit, so wait for the text itself.
    EXPECT_TRUE(sim_eventually([&] { return help.stdout_text().find("--push-rate") != std::string::npos; }));
  }
  {
    Process bad(ProcessOptions{bin_path("corvalink-live-sim"), {"--set", "huge"}, {}, {}, ""});
    EXPECT_EQ(bad.wait_exit(), 2);
    EXPECT_TRUE(sim_eventually([&] { return bad.stderr_text().find("--set: expects") != std::string::npos; }));
  }
  {
    TempDir dir;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the simulator opens it.
    std::ofstream(dir / "set.json") << R"({"name":"tiny","tracks":[{"name":"One"},{"name":"Two","type":"audio"}]})";
    SimProcess sim({"--set-file", dir / "set.json", "--smooth-device", "--smooth-track", "1"});
    EXPECT_NE(sim.ready_line().find("set tiny, 2 tracks)"), std::string::npos) << sim.ready_line();
    const Json two = sim.result("get_track_info", O({{"track_index", 1}}));
    // Track indexes count from 0, so --smooth-track 1 means "Two"; the smooth device is expected
    // last in its chain.
    EXPECT_EQ(two.at("devices").get_array().back().at("name"), Json("Tessarune-LOM-Smooth"));
  }
  {
    // --set also takes a number, which gives the track count, while a word it does not know, such
    // as "huge" above, is refused.
    SimProcess sim({"--set", "300"});
    EXPECT_NE(sim.ready_line().find("300 tracks)"), std::string::npos);
  }
}

}  // namespace
