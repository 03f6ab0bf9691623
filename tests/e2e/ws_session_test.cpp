// The WebSocket session against the real bridge: handshake refusals, frame rules, messages,
// and fast moves reaching a scripted Live peer.
#include <gtest/gtest.h>

#include "support/bridge.h"
#include "support/fake_peer.h"
#include "support/ws_client.h"

using namespace corvalink;


namespace {

using namespace testsupport;

constexpr const char* kToken = "secret";
const std::map<std::string, std::string> kAuth = {{"X-Corvalink-Token", kToken}};

class WsSession : public ::testing::Test {
 protected:
  FakePeer live{answer_all("{}")};
  Bridge bridge{BridgeOptions{.env = {{"CORVALINK_TOKEN", kToken}, {"ABLETON_PORT", std::to_string(live.port())}}}};

  WsTestClient connect(const std::string& target = "/ws?cid=phone-1") {
    WsTestClient ws(bridge.port(), target, kAuth);
    EXPECT_TRUE(ws.upgraded()) << ws.handshake().raw;
    return ws;
  }

  // The set_* commands Live received so far, as compact text.
  std::vector<std::string> live_commands(std::size_t at_least) {
    for (int i = 0; i < 500 && live.requests().size() < at_least; ++i) std::this_thread::sleep_for(10ms);
    return live.requests();
  }
};

TEST_F(WsSession, HandshakeRefusals) {
  struct Case {
    std::map<std::string, std::string> headers;
    int status;
    const char* reason;
    const char* body;
    const char* why;
  };
  const Case cases[] = {
      {{{"Origin", "https://evil.example.com"}, {"X-Corvalink-Token", kToken}}, 403, "Forbidden", "Origin not allowed",
       "a foreign origin is refused even with the token"},
      {{{"X-Corvalink-Token", "wrong"}}, 401, "Access token required", "Access token required", "wrong token"},
      {{{"X-Corvalink-Token", "wrong"}, {"Sec-WebSocket-Key", ""}}, 401, "Access token required",
       "Access token required", "the token is checked before the key"},
      {{{"X-Corvalink-Token", kToken}, {"Sec-WebSocket-Key", ""}}, 400, "Bad Request", "Missing Sec-WebSocket-Key",
       "no key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    WsTestClient ws(bridge.port(), "/ws", c.headers);
    EXPECT_EQ(ws.handshake().status, c.status);
    EXPECT_EQ(ws.handshake().reason, c.reason);
    EXPECT_EQ(ws.handshake().body, c.body);
  }
}

TEST_F(WsSession, AcceptedHandshake) {
  WsTestClient ws(bridge.port(), "/ws?token=secret", {{"Origin", "http://192.168.1.20:8899"}});
  ASSERT_EQ(ws.handshake().status, 101);
  EXPECT_EQ(ws.handshake().header("sec-websocket-accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(ws.handshake().header("upgrade"), "websocket");
}

TEST_F(WsSession, FramesThatEndTheSession) {
  struct Case {
    std::string raw;
    const char* why;
  };
  const Case cases[] = {
      {std::string("\x81\x02hi", 4), "a client frame without the mask bit"},
      {std::string("\x81\xFF\x00\x00\x00\x00\x00\x04\x00\x01", 10), "a 64-bit length of 262,145"},
      {std::string("\x88\x80\x00\x00\x00\x00", 6), "a close frame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    WsTestClient ws = connect();
    ws.send_raw(c.raw);
    EXPECT_TRUE(ws.closed());
  }
}

TEST_F(WsSession, PingsAndMessages) {
  WsTestClient ws = connect();
  ws.send_frame(9, "are you there");
  auto pong = ws.read_frame();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->opcode, 10);
  EXPECT_EQ(pong->payload, "are you there");

  ws.send_text(R"({"t":"ping","id":7})");
  auto reply = ws.read_json();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at("t").as_string(), "pong");
  EXPECT_EQ(reply->at("id").dump(), "7");
  // Seconds written with 12 significant digits: a whole second reads back as an integer.
  EXPECT_GT(reply->at("ts").as_number(0.0), 1e9);

  ws.send_text(R"({"t":"ping","id":{"k":[1]}})");
  EXPECT_EQ(ws.read_json()->at("id").dump(), R"({"k":[1]})") << "any id is echoed";
  ws.send_text(R"({"t":"ping"})");
  EXPECT_TRUE(ws.read_json()->at("id").is_null());

  ws.send_text("not json");
  auto err = ws.read_json();
  ASSERT_TRUE(err);
  EXPECT_EQ(err->dump(), R"({"message":"Invalid JSON token","t":"err"})");

  ws.send_text("[1,2]");  // ignored without a reply
  ws.send_text(R"({"t":"nothing-known"})");
  ws.send_text(R"({"t":"ping","id":"after"})");
  EXPECT_EQ(ws.read_json()->at("id").as_string(), "after") << "no reply came for the array or the unknown kind";
}

TEST_F(WsSession, LargestAllowedFrameIsRead) {
  WsTestClient ws = connect();
  std::string text = R"({"t":"ping","id":"big"})";
  text.resize(262144, ' ');
  ws.send_text(text);
  auto reply = ws.read_json();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at("id").as_string(), "big");
}

TEST_F(WsSession, MovesBecomeLiveCommands) {
  WsTestClient ws = connect("/ws");  // loopback without a client id: the Mac itself, uncapped
  ws.send_text(R"({"t":"vol","i":2,"v":1.0})");
  ws.send_text(R"({"t":"pan","i":1,"v":-0.25})");
  ws.send_text(R"({"t":"send","i":0,"s":1,"v":0.5})");
  ws.send_text(R"({"t":"param","i":3,"d":1,"p":4,"v":0.75})");
  ws.send_text(R"({"t":"seek","v":16})");
  ws.send_text(R"({"t":"vol","i":4.9,"v":true})");
  std::vector<std::string> expected = {
      R"({"params":{"track_index":2,"volume":1},"type":"set_track_volume"})",
      R"({"params":{"pan":-0.25,"track_index":1},"type":"set_track_pan"})",
      R"({"params":{"send_index":1,"track_index":0,"value":0.5},"type":"set_track_send"})",
      R"({"params":{"device_index":1,"parameter_index":4,"track_index":3,"value":0.75},"type":"set_device_parameter"})",
      R"({"params":{"time":16},"type":"set_song_time"})",
      R"({"params":{"track_index":4,"volume":0},"type":"set_track_volume"})",
  };
  auto got = live_commands(expected.size());
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(got, expected);
}

TEST(WsCoalescing, BurstOfFaderMovesReachesLiveAsFewerCommandsEndingWithTheLast) {
  // A slow Live: each command takes 30 ms, so moves pile up behind it and are coalesced.
  FakePeer live([](PeerConnection& conn, int) {
    while (conn.read_request()) {
      std::this_thread::sleep_for(30ms);
      conn.send(R"({"result":{}})");
    }
  });
  Bridge bridge{BridgeOptions{.env = {{"ABLETON_PORT", std::to_string(live.port())}}}};
  WsTestClient ws(bridge.port(), "/ws");
  ASSERT_TRUE(ws.upgraded());
  constexpr int kMoves = 100;
  for (int i = 1; i <= kMoves; ++i) {
    ws.send_text(R"({"t":"vol","i":0,"v":)" + std::to_string(i / 200.0) + "}");
  }
  const std::string last = R"({"params":{"track_index":0,"volume":0.5},"type":"set_track_volume"})";
  for (int i = 0; i < 500 && (live.requests().empty() || live.requests().back() != last); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  auto got = live.requests();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), last);
  EXPECT_LT(got.size(), static_cast<std::size_t>(kMoves));
}

}  // namespace
