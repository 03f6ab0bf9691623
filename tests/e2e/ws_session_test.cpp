// The WebSocket session against the real bridge: handshake refusals, frame rules and the close
// answers to faults, fragmented messages, valid UTF-8 in broadcasts, messages, and fast moves
// reaching a scripted Live peer.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "json/utf8.h"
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

// Each fault is answered with a close frame naming it, then the bridge closes the connection
// (not a reset, which could destroy the close frame before the client reads it).
TEST_F(WsSession, EdgeFramesAreAnsweredWithACloseFrame) {
  struct Case {
    std::function<void(WsTestClient&)> send;
    std::string close_payload;
    const char* why;
  };
  const std::string k1000("\x03\xE8", 2), k1002("\x03\xEA", 2), k1007("\x03\xEF", 2), k1009("\x03\xF1", 2);
  const Case cases[] = {
      {[](WsTestClient& ws) { ws.send_frame(8, std::string("\x03\xE8", 2) + "bye"); }, k1000,
       "a close with a code and a reason: the code is echoed"},
      {[](WsTestClient& ws) { ws.send_frame(8, std::string("\x0F\xA1", 2)); }, std::string("\x0F\xA1", 2),
       "an application code (4001) is echoed too"},
      {[](WsTestClient& ws) { ws.send_frame(8, ""); }, "", "a close without a code gets an empty close"},
      {[](WsTestClient& ws) { ws.send_frame(1, "hi", false); }, k1002, "a client frame without the mask bit"},
      {[](WsTestClient& ws) { ws.send_frame_head(0x80 | 0x40 | 1, R"({"t":"ping"})"); }, k1002, "a reserved bit set"},
      {[](WsTestClient& ws) { ws.send_frame_head(0x80 | 0, "tail"); }, k1002, "a continuation with nothing begun"},
      {[](WsTestClient& ws) { ws.send_raw(std::string("\x81\xFF\x00\x00\x00\x00\x00\x04\x00\x01", 10)); }, k1009,
       "a 64-bit length of 262,145, refused before its payload"},
      {[](WsTestClient& ws) { ws.send_frame(1, "{\"t\":\"\xFF\xFE\"}"); }, k1007, "a text message that is not UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    WsTestClient ws = connect();
    c.send(ws);
    auto answer = ws.read_frame();
    ASSERT_TRUE(answer) << "no close frame before the connection ended";
    EXPECT_EQ(answer->opcode, 8);
    EXPECT_TRUE(answer->fin);
    EXPECT_EQ(answer->payload, c.close_payload);
    EXPECT_TRUE(ws.closed());
  }
}

TEST_F(WsSession, FragmentedMessageIsReassembledAroundAPing) {
  WsTestClient ws = connect();
  ws.send_frame_head(0x01, R"({"t":"ping",)");  // text, FIN clear
  ws.send_frame(9, "between");                   // a control frame may come between fragments
  ws.send_frame_head(0x00, R"("id":"in )");
  ws.send_frame_head(0x80, R"(three"})");
  auto pong = ws.read_frame();
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->opcode, 10);
  EXPECT_EQ(pong->payload, "between");
  auto reply = ws.read_json();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->at("t").as_string(), "pong");
  EXPECT_EQ(reply->at("id").as_string(), "in three") << "the three fragments were read as one message";
}

// One phone's name must not let the bridge send other phones a text frame that is not UTF-8:
// a browser fails its whole connection on one.
TEST_F(WsSession, JamNamesReachOtherClientsAsValidUtf8) {
  WsTestClient watcher = connect("/ws?cid=watcher");
  ASSERT_TRUE(watcher.joined());
  const struct {
    std::string name;
    std::string shown;
    const char* why;
  } cases[] = {
      {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD", "the bytes FF FE become two U+FFFD"},
      {std::string(23, 'a') + "\xC3\xA9", std::string(23, 'a'), "the 24-byte cut drops a straddling \xC3\xA9 whole"},
      {"Basse \xE2\x82", "Basse \xEF\xBF\xBD", "a character cut short by the sender"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    HttpResponse r = bridge.post("/api/jam", R"({"action":"join","name":")" + c.name + R"("})",
                                 {{"X-Corvalink-Token", kToken}, {"X-Corvalink-Client", "phone-2"}});
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_TRUE(utf8_valid(r.body)) << "the HTTP answer too";

    std::optional<WsFrame> frame;
    while ((frame = watcher.read_frame()) && frame->opcode != 1) {
    }
    ASSERT_TRUE(frame) << "no broadcast";
    EXPECT_TRUE(utf8_valid(frame->payload)) << frame->payload;
    const Json message = Json::parse(frame->payload);
    EXPECT_EQ(message.at("t").as_string(), "jam");
    EXPECT_EQ(message.at("jam").at("assignments").at("phone-2").at("name").as_string(), c.shown);
  }
  EXPECT_TRUE(watcher.joined()) << "the watching client is still served";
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
