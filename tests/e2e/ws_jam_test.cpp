// WebSocket moves under jam rights: the members' volume cap, refusals answered on the socket,
// and a stalled phone dropped while the others keep receiving broadcasts.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "support/bridge.h"
#include "support/fake_peer.h"
#include "support/ws_client.h"

using namespace corvalink;


namespace {

using namespace testsupport;

class WsJam : public ::testing::Test {
 protected:
  FakePeer live{answer_all("{}")};
  Bridge bridge{BridgeOptions{.env = {{"ABLETON_PORT", std::to_string(live.port())}}}};

  // Requests come from loopback without a client id: the Mac itself, which is the jam admin.
  Json jam(const std::string& body) {
    HttpResponse r = bridge.post("/api/jam", body);
    EXPECT_EQ(r.status, 200) << r.raw;
    return Json::parse(r.body);
  }

  std::string last_volume_command(const std::string& expected) {
    for (int i = 0; i < 500; ++i) {
      for (const auto& r : live.requests()) {
        if (r == expected) return r;
      }
      std::this_thread::sleep_for(10ms);
    }
    auto all = live.requests();
    return all.empty() ? "(none)" : all.back();
  }
};

TEST_F(WsJam, MembersVolumeIsCappedTheAdminsIsNot) {
  jam(R"({"action":"join","client_id":"drummer","role":"drums","track_index":1})");
  WsTestClient member(bridge.port(), "/ws?cid=drummer");
  WsTestClient admin(bridge.port(), "/ws");
  ASSERT_TRUE(member.upgraded() && admin.upgraded());

  member.send_text(R"({"t":"vol","i":1,"v":1.0})");
  EXPECT_EQ(last_volume_command(R"({"params":{"track_index":1,"volume":0.85},"type":"set_track_volume"})"),
            R"({"params":{"track_index":1,"volume":0.85},"type":"set_track_volume"})");
  member.send_text(R"({"t":"vol","i":1,"v":-0.5})");
  EXPECT_EQ(last_volume_command(R"({"params":{"track_index":1,"volume":-0.5},"type":"set_track_volume"})"),
            R"({"params":{"track_index":1,"volume":-0.5},"type":"set_track_volume"})")
      << "only values above the cap are lowered";
  admin.send_text(R"({"t":"vol","i":2,"v":1.0})");
  EXPECT_EQ(last_volume_command(R"({"params":{"track_index":2,"volume":1},"type":"set_track_volume"})"),
            R"({"params":{"track_index":2,"volume":1},"type":"set_track_volume"})");
}

TEST_F(WsJam, RefusalsAreAnsweredOnTheSocketAndNothingIsSent) {
  jam(R"({"action":"toggle","enabled":true})");
  jam(R"({"action":"join","client_id":"fx-player","role":"fx"})");
  WsTestClient ws(bridge.port(), "/ws?cid=fx-player");
  ASSERT_TRUE(ws.upgraded());
  struct Case {
    const char* message;
    const char* refusal;
  };
  const Case cases[] = {
      {R"({"t":"midi","k":"note_on","ch":0,"d1":60,"d2":100})", "Clavier / Pads non autorisés pour ton rôle"},
      {R"({"t":"vol","i":0,"v":0.5})", "Mixeur non autorisé pour ton rôle"},
      {R"({"t":"seek","v":8})", "Transport et tempo réservés au Chef d'orchestre"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ws.send_text(c.message);
    auto err = ws.read_type("err");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->at("code").dump(), "403");
    EXPECT_EQ(err->at("message").as_string(), c.refusal);
  }
  ws.send_text(R"({"t":"send","i":3,"s":0,"v":0.5})");  // the fx role may touch any track's sends
  ws.send_text(R"({"t":"ping","id":1})");
  ASSERT_TRUE(ws.read_type("pong"));
  auto got = live.requests();
  for (int i = 0; i < 200 && got.empty(); ++i, got = live.requests()) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(got, (std::vector<std::string>{
                     R"({"params":{"send_index":0,"track_index":3,"value":0.5},"type":"set_track_send"})"}));
}

TEST_F(WsJam, StalledClientIsDroppedOthersKeepReceiving) {
  WsTestClient reader(bridge.port(), "/ws");
  WsTestClient stalled(bridge.port(), "/ws");
  ASSERT_TRUE(reader.joined() && stalled.joined());
  int small = 4096;
  setsockopt(stalled.socket().fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  EXPECT_EQ(jam(R"({"action":"toggle","enabled":false})").at("jam").at("ws_clients").dump(), "2");
  ASSERT_TRUE(reader.read_type("jam")) << "the toggle's own broadcast";

  // Large jam broadcasts (a restored table with a bulky record) fill the stalled phone's buffers.
  const std::string bulky = std::string(1 << 20, 'x');
  std::size_t clients = 2;
  for (int round = 0; round < 40 && clients == 2; ++round) {
    Json body = Json::object();
    body["action"] = "import";
    body["assignments"]["bulky"]["notes"] = bulky + std::to_string(round);
    HttpResponse r = bridge.post("/api/jam", body.dump());
    ASSERT_EQ(r.status, 200);
    auto msg = reader.read_type("jam", 10s);
    ASSERT_TRUE(msg) << "the reading client gets every broadcast";
    EXPECT_TRUE(msg->at("jam").at("assignments").at("bulky").at("notes").as_string() == bulky + std::to_string(round))
        << "broadcasts arrive whole and in order";
    clients = static_cast<std::size_t>(msg->at("jam").at("ws_clients").as_int());
  }
  EXPECT_EQ(clients, 1u) << "the stalled client was dropped";
  bridge.post("/api/jam", R"({"action":"clear"})");
  auto after = reader.read_type("jam");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->at("jam").at("ws_clients").dump(), "1");
}

}  // namespace
