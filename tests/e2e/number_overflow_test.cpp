// Number literals too large for a double (1e999) in requests to the real bridge on the
// simulator: once read as 0, they addressed track 0; now a POST is refused with 400 and a
// WebSocket move gets an error, both naming the member, and nothing reaches Live.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/control_rig.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

// Rows run in order on the demo set (tracks Drums, Bass, Keys, Pads, Vocals).
TEST(NumberOverflow, PostBodiesAreRefusedNamingTheMember) {
  ControlRig rig;
  check_route_rows(rig, {
      {"the fault: deleted track 0", "/api/track", R"({"action":"delete","track_index":1e999})", commands({}), 400,
       "Number out of range: track_index", false, "tracks.0.name", R"("Drums")"},
      {"negative overflow", "/api/track", R"({"action":"delete","track_index":-1e999})", commands({}), 400,
       "Number out of range: track_index", false, "tracks.0.name", R"("Drums")"},
      {"a count", "/api/arrangement", R"({"action":"fixed_rec","bars":1e999})", commands({}), 400,
       "Number out of range: bars", false, "session.record_mode", "false"},
      {"nested in a list", "/api/arrangement", R"({"action":"create_structure","sections":[{"name":"A","bar":1e999}]})",
       commands({}), 400, "Number out of range: sections[0].bar", false, nullptr, nullptr},
      {"beyond the int range: read as its end, which Live refuses", "/api/track",
       R"({"action":"delete","track_index":2147483648})", commands({{"delete_track", R"({"track_index":2147483647})"}}),
       500, "Track index 2147483647 out of range", false, "tracks.0.name", R"("Drums")"},
  });
}

// A move on the WebSocket is answered with an error to its sender alone.
TEST(NumberOverflow, WebSocketMovesAreRefusedNamingTheMember) {
  ControlRig rig;
  WsTestClient ws(rig.bridge.port(), "/ws?cid=phone");
  ASSERT_TRUE(ws.joined());
  rig.live_commands();
  ASSERT_TRUE(ws.send_text(R"({"t":"vol","i":1e999,"v":0})"));
  const std::optional<Json> err = ws.read_type("err");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->at("message"), Json("Number out of range: i"));
  ASSERT_TRUE(ws.joined()) << "the session goes on";
  EXPECT_EQ(rig.live_commands().dump(), "[]");
  EXPECT_NE(at_path(rig.live_set(), "tracks.0.volume"), Json(0));
}

}  // namespace
