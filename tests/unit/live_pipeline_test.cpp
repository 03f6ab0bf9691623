// LiveClient with many commands in flight: requests written before their replies come, replies
// matched in order across callers, the bounds on what is in flight, and what a time-out, a lost
// connection, a stray answer or shutdown does to the commands in flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>

#include "live/live_client.h"
#include "support/fake_peer.h"
#include "support/live_secret.h"
#include "support/sim_client.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

constexpr auto kTestIoTimeout = 500ms;  // short: the time-out cases wait it out
constexpr auto kPatientIoTimeout = 20s;  // for cases about something else, however slow the build

std::vector<LiveRequest> numbered(const std::string& prefix, int count, std::size_t padding = 0) {
  std::vector<LiveRequest> out;
  for (int i = 0; i < count; ++i) {
    out.push_back({prefix + std::to_string(i), JsonObject{{"pad", std::string(padding, 'p')}}});
  }
  return out;
}

std::string reply_naming(const std::string& request) {
  return R"({"result":)" + Json::parse(request).at("type").dump() + "}\n";
}

TEST(LivePipeline, ABatchIsWrittenWholeBeforeAnyReply) {
  // The peer reads all ten requests before it answers one: a client that waited for each reply
  // before writing the next would leave it waiting.
  FakePeer peer([](PeerConnection& conn, int) {
    std::vector<std::string> got;
    for (int i = 0; i < 10; ++i) {
      auto req = conn.read_request(5s);
      if (!req) return;
      got.push_back(*req);
    }
    std::string replies;
    for (const auto& req : got) replies += reply_naming(req);
    conn.send(replies);  // all ten in one segment
    conn.read_request(5s);
  });
  LiveClient live("127.0.0.1", peer.port(), 9, kTestLiveSecret, kPatientIoTimeout);
  std::vector<LiveOutcome> out = live.cmd_all(numbered("c", 10));
  ASSERT_EQ(out.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_FALSE(out[static_cast<std::size_t>(i)].failed);
    EXPECT_EQ(out[static_cast<std::size_t>(i)].result, Json("c" + std::to_string(i)));
  }
  EXPECT_EQ(peer.connections(), 1);
}

TEST(LivePipeline, ErrorRepliesStayWithTheirCommand) {
  FakePeer peer([](PeerConnection& conn, int) {
    while (auto req = conn.read_request()) {
      const std::string type = Json::parse(*req).at("type").as_string();
      conn.send(type == "c1" ? R"({"status":"error","message":"No track 1"})" "\n" : reply_naming(*req));
    }
  });
  LiveClient live("127.0.0.1", peer.port(), 9, kTestLiveSecret, kPatientIoTimeout);
  std::vector<LiveOutcome> out = live.cmd_all(numbered("c", 3));
  EXPECT_EQ(out[0].result, Json("c0"));
  EXPECT_TRUE(out[1].failed);
  EXPECT_EQ(out[1].error, "No track 1");
  EXPECT_EQ(out[2].result, Json("c2"));
}

TEST(LivePipeline, WhatIsInFlightStaysWithinItsBounds) {
  struct Case {
    int commands;
    std::size_t padding;  // bytes added to each request
    const char* why;
  };
  const Case cases[] = {
      {600, 0, "more commands than may be in flight"},
      {200, 1000, "more request bytes than may be unanswered"},
      {3, 100 * 1024, "requests larger than the byte bound go one at a time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The peer takes in whatever has arrived, then answers all of it: what it took in before
    // answering is what was in flight.
    std::atomic<std::size_t> most_commands{0}, most_bytes{0};
    FakePeer peer([&](PeerConnection& conn, int) {
      while (auto first = conn.read_request()) {
        std::vector<std::string> got{*first};
        while (auto more = conn.read_request(50ms)) got.push_back(*more);
        std::size_t bytes = 0;
        std::string replies;
        for (const auto& req : got) {
          bytes += req.size();
          replies += reply_naming(req);
        }
        most_commands = std::max(most_commands.load(), got.size());
        most_bytes = std::max(most_bytes.load(), bytes);
        conn.send(replies);
      }
    });
    LiveClient live("127.0.0.1", peer.port(), 9, kTestLiveSecret, kPatientIoTimeout);
    std::vector<LiveOutcome> out = live.cmd_all(numbered("c", c.commands, c.padding));
    for (int i = 0; i < c.commands; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)].result, Json("c" + std::to_string(i)));
    EXPECT_LE(most_commands.load(), kLiveMaxInFlight);
    if (c.padding < kLiveMaxUnansweredBytes) {
      EXPECT_LE(most_bytes.load(), kLiveMaxUnansweredBytes);
    } else {
      EXPECT_EQ(most_commands.load(), 1u);
    }
  }
}

TEST(LivePipeline, ManyThreadsGetTheirOwnRepliesFromTheSimulator) {
  // Commands whose replies differ, each thread asking its own over and over on the one link.
  SimProcess sim;
  struct Ask {
    const char* type;
    Json params;
    const char* member;  // a member of the result that tells the replies apart
  };
  const std::vector<Ask> asks = {
      {"get_track_info", JsonObject{{"track_index", 0}}, "name"},
      {"get_track_info", JsonObject{{"track_index", 1}}, "name"},
      {"get_track_info", JsonObject{{"track_index", 4}}, "name"},
      {"get_device_parameters", JsonObject{{"track_index", 2}, {"device_index", 4}}, "device_name"},
      {"get_clip_notes", JsonObject{{"track_index", 1}, {"clip_index", 1}}, "name"},
      {"get_session_info", Json::object(), "track_count"},
      {"get_track_info", JsonObject{{"track_index", 99}}, nullptr},  // an error reply
  };
  LiveClient live("127.0.0.1", sim.tcp_port(), sim.udp_port(), kTestLiveSecret, kPatientIoTimeout);
  auto answer = [&](const Ask& a) -> std::string {
    try {
      return live.cmd(a.type, a.params).at(a.member).dump();
    } catch (const std::runtime_error& e) {
      return std::string("error: ") + e.what();
    }
  };
  std::vector<std::string> expected;
  for (const Ask& a : asks) expected.push_back(answer(a));
  ASSERT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), asks.size()) << "replies must differ";

  std::vector<std::future<int>> threads;
  for (std::size_t t = 0; t < asks.size(); ++t) {
    threads.push_back(std::async(std::launch::async, [&, t] {
      int wrong = 0;
      for (int round = 0; round < 60; ++round) wrong += answer(asks[t]) == expected[t] ? 0 : 1;
      return wrong;
    }));
  }
  for (std::size_t t = 0; t < asks.size(); ++t) EXPECT_EQ(threads[t].get(), 0) << asks[t].type;
}

TEST(LivePipeline, ATimeOutFailsExactlyTheCommandsInFlightAndTheNextCallReconnects) {
  // The first connection answers two of five requests and then goes silent.
  FakePeer peer([](PeerConnection& conn, int index) {
    if (index == 0) {
      std::vector<std::string> got;
      for (int i = 0; i < 5; ++i) {
        if (auto req = conn.read_request(5s)) got.push_back(*req);
      }
      conn.send(reply_naming(got[0]) + reply_naming(got[1]));
      conn.read_request(3s);
      return;
    }
    while (auto req = conn.read_request()) conn.send(reply_naming(*req));
  });
  LiveClient live("127.0.0.1", peer.port(), 9, kTestLiveSecret, kTestIoTimeout);
  std::vector<LiveOutcome> out = live.cmd_all(numbered("c", 5));
  EXPECT_EQ(out[0].result, Json("c0"));
  EXPECT_EQ(out[1].result, Json("c1"));
  for (std::size_t i = 2; i < 5; ++i) {
    EXPECT_TRUE(out[i].failed);
    EXPECT_EQ(out[i].error, kLiveRecvTimeout);
  }
  EXPECT_EQ(live.cmd("next", Json()), Json("next"));
  EXPECT_EQ(peer.connections(), 2);
}

TEST(LivePipeline, CommandsOnAConnectionThatDropsThemAreSentOnceMore) {
  // The script restarts as the second batch arrives: it reads the requests and closes without an
  // answer. Nothing of their replies came, so each goes again, on a fresh connection.
  FakePeer peer([](PeerConnection& conn, int index) {
    if (index == 0) {
      if (auto req = conn.read_request()) conn.send(reply_naming(*req));
      conn.read_request();
      return;
    }
    while (auto req = conn.read_request()) conn.send(reply_naming(*req));
  });
  LiveClient live("127.0.0.1", peer.port(), 9, kTestLiveSecret, kPatientIoTimeout);
  EXPECT_EQ(live.cmd("first", Json()), Json("first"));
  std::vector<LiveOutcome> out = live.cmd_all(numbered("c", 3));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)].result, Json("c" + std::to_string(i)));
  EXPECT_EQ(peer.connections(), 2);
}

TEST(LivePipeline, AnAnswerNobodyAskedForIsNeverTakenForTheNextCommand) {
  struct Case {
    const char* extra;  // what the peer sends after its answer to "first"
    bool same_segment;
    const char* why;
  };
  const Case cases[] = {
      {R"({"result":"stray"})" "\n", true, "a second answer in the same segment"},
      {R"({"result":"stray"})" "\n", false, "a second answer arriving while the link is idle"},
      {"\n\n", false, "whitespace alone is harmless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string extra = c.extra;
    const bool same = c.same_segment;
    FakePeer peer([extra, same](PeerConnection& conn, int) {
      if (auto req = conn.read_request()) {
        if (same) {
          conn.send(reply_naming(*req) + extra);
        } else {
          conn.send(reply_naming(*req));
          std::this_thread::sleep_for(50ms);
          conn.send(extra);
        }
      }
      while (auto req = conn.read_request()) conn.send(reply_naming(*req));
    });
    LiveClient live("127.0.0.1", peer.port(), 9, kTestLiveSecret, kPatientIoTimeout);
    EXPECT_EQ(live.cmd("first", Json()), Json("first"));
    std::this_thread::sleep_for(150ms);  // the stray bytes have arrived
    EXPECT_EQ(live.cmd("second", Json()), Json("second"));
  }
}

TEST(LivePipeline, ShutDownEndsEveryCommandInFlight) {
  std::atomic<int> read{0};
  FakePeer peer([&](PeerConnection& conn, int) {
    while (conn.read_request(30s)) ++read;  // never answers
  });
  LiveClient live("127.0.0.1", peer.port(), 9, kTestLiveSecret, kPatientIoTimeout);
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < 4; ++i) {
    calls.push_back(std::async(std::launch::async, [&live, i] {
      try {
        live.cmd("c" + std::to_string(i), Json());
      } catch (const std::runtime_error& e) {
        return std::string(e.what());
      }
      return std::string("(no error)");
    }));
  }
  for (int i = 0; i < 5000 && read < 4; ++i) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(read.load(), 4) << "all four in flight at once";
  live.shut_down();
  for (auto& call : calls) {
    ASSERT_EQ(call.wait_for(5s), std::future_status::ready) << "ended well before the receive time-out";
    EXPECT_EQ(call.get(), kLiveUnreachable);
  }
  EXPECT_THROW(live.cmd("later", Json()), std::runtime_error);
  EXPECT_EQ(peer.connections(), 1) << "no connection after shutdown";
}

}  // namespace
