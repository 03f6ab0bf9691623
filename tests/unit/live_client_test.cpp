// LiveClient's command channel against scripted peers: reconnection, error texts, reply framing.
#include <gtest/gtest.h>

#include <future>

#include "live/live_client.h"
#include "support/fake_peer.h"
#include "support/live_secret.h"
#include "support/process.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

// Short enough to keep the never-completing cases quick; the production value is 12 s.
constexpr auto kTestIoTimeout = 500ms;
// For cases that test something else than time-outs, however slow the build under test.
constexpr auto kPatientIoTimeout = 20s;

std::string error_of(LiveClient& live, const std::string& type, const Json& params = Json::object()) {
  try {
    live.cmd(type, params);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

LiveClient client_for(const FakePeer& peer) { return LiveClient("127.0.0.1", peer.port(), 9, kTestLiveSecret, kTestIoTimeout); }

TEST(LiveClientCmd, NothingListeningIsUnreachable) {
  LiveClient live("127.0.0.1", free_tcp_port(), 9, kTestLiveSecret, kTestIoTimeout);
  EXPECT_EQ(error_of(live, "get_session_info"), kLiveUnreachable);
}

TEST(LiveClientCmd, RequestTextAndNonObjectParams) {
  FakePeer peer(answer_all("{}"));
  LiveClient live = client_for(peer);
  live.cmd("get_session_info", Json());
  live.cmd("x", Json::array());
  live.cmd("x", Json(5));
  live.cmd("set_tempo", Json::parse(R"({"tempo":120.5})"));
  EXPECT_EQ(peer.requests(), (std::vector<std::string>{
                                 R"({"params":{},"type":"get_session_info"})",
                                 R"({"params":{},"type":"x"})",
                                 R"({"params":{},"type":"x"})",
                                 R"({"params":{"tempo":120.5},"type":"set_tempo"})",
                             }));
  EXPECT_EQ(peer.connections(), 1) << "the connection is kept between commands";
}

TEST(LiveClientCmd, ReplyShapes) {
  struct Case {
    const char* reply;
    const char* result;  // compact text, or nullptr when an error is expected
    const char* error;
    const char* why;
  };
  const Case cases[] = {
      {R"({"status":"success","result":{"tempo":120}})", R"({"tempo":120})", nullptr, "result returned"},
      {R"({"status":"success","result":null})", "null", nullptr, "a null result is a result"},
      {R"({"status":"success"})", "{}", nullptr, "no result gives an empty object"},
      {R"({"result":[1,2]})", "[1,2]", nullptr, "no status counts as success"},
      {R"([1,2])", "{}", nullptr, "a non-object reply is a success without result"},
      {R"({"status":"error","message":"No track 9"})", nullptr, "No track 9", "the script's message"},
      {R"({"status":"error"})", nullptr, kLiveErrorDefault, "missing message"},
      {R"({"status":"error","message":5})", nullptr, kLiveErrorDefault, "message not a string"},
      {" \r\n{\"result\":1}\n", "1", nullptr, "whitespace around the reply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string reply = c.reply;
    FakePeer peer([reply](PeerConnection& conn, int) {
      while (conn.read_request()) conn.send(reply);
    });
    LiveClient live = client_for(peer);
    for (int round = 0; round < 2; ++round) {  // an error reply keeps the connection open
      if (c.result) {
        EXPECT_EQ(live.cmd("x", Json::object()).dump(), c.result);
      } else {
        EXPECT_EQ(error_of(live, "x"), c.error);
      }
    }
    EXPECT_EQ(peer.connections(), 1);
  }
}

TEST(LiveClientCmd, StaleConnectionIsRetriedOnceOnAFreshOne) {
  // The first connection answers once and is then dropped, as when Live restarts.
  FakePeer peer([](PeerConnection& conn, int index) {
    if (index == 0) {
      if (conn.read_request()) conn.send(R"({"result":"first"})");
      conn.read_request(200ms);
      return;
    }
    while (conn.read_request()) conn.send(R"({"result":"second"})");
  });
  LiveClient live = client_for(peer);
  EXPECT_EQ(live.cmd("a", Json()).dump(), "\"first\"");
  std::this_thread::sleep_for(300ms);  // let the peer drop the connection
  EXPECT_EQ(live.cmd("b", Json()).dump(), "\"second\"");
  EXPECT_EQ(peer.connections(), 2);
}

TEST(LiveClientCmd, FreshConnectionIsNeverRetried) {
  FakePeer peer([](PeerConnection& conn, int) { conn.read_request(); });
  LiveClient live = client_for(peer);
  EXPECT_EQ(error_of(live, "a"), kLiveClosed);
  EXPECT_EQ(peer.connections(), 1);
  EXPECT_EQ(peer.requests().size(), 1u);
}

TEST(LiveClientCmd, PartialReplyThenCloseIsNotRetried) {
  FakePeer peer([](PeerConnection& conn, int index) {
    if (index == 0) {
      conn.read_request();
      conn.send(R"({"result":1})");
    }
    if (conn.read_request()) conn.send(R"({"res)");
  });
  LiveClient live = client_for(peer);
  live.cmd("a", Json());
  EXPECT_EQ(error_of(live, "b"), kLiveClosed) << "bytes arrived, so the command may have run";
  EXPECT_EQ(peer.requests().size(), 2u);
}

TEST(LiveClientCmd, ReplySplitOverManySegments) {
  const std::string reply = R"({"status":"success","result":{"name":"Basse \"é\"","tempo":[1,{"a":"]}"}]}})";
  FakePeer peer([reply](PeerConnection& conn, int) {
    while (conn.read_request()) {
      for (char c : reply) {
        conn.send(std::string(1, c));
        std::this_thread::sleep_for(1ms);
      }
      conn.send("\n");
    }
  });
  LiveClient live = client_for(peer);
  EXPECT_EQ(live.cmd("a", Json()).dump(), R"({"name":"Basse \"é\"","tempo":[1,{"a":"]}"}]})");
  EXPECT_EQ(live.cmd("b", Json()).dump(), R"({"name":"Basse \"é\"","tempo":[1,{"a":"]}"}]})")
      << "the newline after a reply does not disturb the next one";
}

TEST(LiveClientCmd, ReplyThatNeverCompletes) {
  struct Case {
    std::string bytes;
    const char* error;
    const char* why;
  };
  const Case cases[] = {
      {R"({"result":1})" "x", kLiveRecvTimeout, "bytes after the value: never parses"},
      {R"({"result":)", kLiveRecvTimeout, "stops half-way"},
      {R"({"result":tru})", kLiveRecvTimeout, "a closed but invalid value"},
      {R"({"status":"error","mess)", kLiveRecvTimeout, "a partial error reply is read on like any other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string bytes = c.bytes;
    FakePeer peer([bytes](PeerConnection& conn, int) {
      if (!conn.read_request()) return;
      conn.send(bytes);
      conn.read_request(2s);  // hold the connection open past the client's time-out
    });
    LiveClient live = client_for(peer);
    EXPECT_EQ(error_of(live, "a"), c.error);
  }
}

// An unfinished array of `size` bytes: "[" then "0," repeated (and "0" to fill an odd byte).
std::string unfinished_array(std::size_t size) {
  std::string s = "[";
  while (s.size() + 2 <= size) s += "0,";
  if (s.size() < size) s += "0";
  return s;
}

TEST(LiveClientCmd, ReplySizeLimit) {
  // Exactly 8 MiB still incomplete is read on; one byte more fails. The replies are built before
  // the peers start, and the client waits generously: slow builds must not turn into time-outs.
  std::string at_limit_bytes = unfinished_array(kLiveMaxReply);
  if (at_limit_bytes.back() == ',') at_limit_bytes.back() = ' ';
  FakePeer at_limit([&at_limit_bytes](PeerConnection& conn, int) {
    if (!conn.read_request()) return;
    conn.send(at_limit_bytes);
    conn.send("]");
    conn.read_request(1s);
  });
  LiveClient a("127.0.0.1", at_limit.port(), 9, kTestLiveSecret, kPatientIoTimeout);
  EXPECT_EQ(a.cmd("big", Json()).dump(), "{}") << "an array reply is a success without result";

  const std::string over_limit_bytes = unfinished_array(kLiveMaxReply + 1);
  FakePeer over_limit([&over_limit_bytes](PeerConnection& conn, int) {
    if (!conn.read_request()) return;
    conn.send(over_limit_bytes);
    conn.read_request(kPatientIoTimeout);
  });
  LiveClient b("127.0.0.1", over_limit.port(), 9, kTestLiveSecret, kPatientIoTimeout);
  EXPECT_EQ(error_of(b, "big"), kLiveTooLarge);
}

TEST(LiveClientCmd, ConcurrentCallersEachGetTheirOwnReply) {
  // The peer answers each request with its own type, slowly, so the calls overlap.
  FakePeer peer([](PeerConnection& conn, int) {
    while (auto req = conn.read_request()) {
      std::this_thread::sleep_for(20ms);
      conn.send(R"({"result":)" + Json::parse(*req).at("type").dump() + "}");
    }
  });
  LiveClient live = client_for(peer);
  std::vector<std::future<std::string>> calls;
  for (int i = 0; i < 6; ++i) {
    calls.push_back(std::async(std::launch::async, [&live, i] {
      return live.cmd("t" + std::to_string(i), Json()).as_string();
    }));
  }
  for (int i = 0; i < 6; ++i) EXPECT_EQ(calls[static_cast<std::size_t>(i)].get(), "t" + std::to_string(i));
}

}  // namespace
