// POST /api/track against the real bridge and simulator: what reached Live, the answer, the
// "sync_track" a second client saw, whether the cached set was dropped, and the set afterwards.
#include <gtest/gtest.h>

#include <string>

#include "support/control_rig.h"

using namespace corvalink;

namespace {

using namespace testsupport;

// Rows run in order on the demo set (tracks Drums, Bass, Keys, Pads, Vocals; two returns).
TEST(TrackRoute, Actions) {
  const std::string cut(256, 'n');
  const std::string long_rename = R"({"action":"rename","track_index":3,"name":")" + std::string(300, 'n') + R"("})";
  const std::string cut_command = R"({"name":")" + cut + R"(","track_index":3})";
  const std::string cut_broadcast = R"({"action":"rename","cid":"phone","name":")" + cut + R"(","t":"sync_track","track_index":3})";
  const std::string cut_value = '"' + cut + '"';
  ControlRig rig;
  check_route_rows(rig, {
      {"a MIDI track at the end", "/api/track", R"({"action":"create_midi"})", commands({{"create_midi_track", R"({"index":-1})"}}), 200,
       "sync_track", true, "session.track_count", "6"},
      {"an audio track at a position", "/api/track", R"({"action":"create_audio","index":6})",
       commands({{"create_audio_track", R"({"index":6})"}}), 200, "sync_track", true, "tracks.6.is_audio_track", "true"},
      {"a return track", "/api/track", R"({"action":"create_return","index":3})", commands({{"create_return_track", "{}"}}), 200,
       "sync_track", true, "session.return_track_count", "3"},
      {"volume", "/api/track", R"({"action":"volume","track_index":2,"value":0.7})",
       commands({{"set_track_volume", R"({"track_index":2,"volume":0.7})"}}), 200,
       R"({"action":"volume","cid":"phone","t":"sync_track","track_index":2,"value":0.7})", false, "tracks.2.volume",
       "0.7"},
      {"no track index is track 0", "/api/track", R"({"action":"volume","value":0.5})",
       commands({{"set_track_volume", R"({"track_index":0,"volume":0.5})"}}), 200,
       R"({"action":"volume","cid":"phone","t":"sync_track","track_index":0,"value":0.5})", false, "tracks.0.volume",
       "0.5"},
      {"pan", "/api/track", R"({"action":"pan","track_index":2,"value":-0.5})",
       commands({{"set_track_pan", R"({"pan":-0.5,"track_index":2})"}}), 200,
       R"({"action":"pan","cid":"phone","t":"sync_track","track_index":2,"value":-0.5})", false, "tracks.2.panning",
       "-0.5"},
      {"mute with 1: Live and the others get true", "/api/track", R"({"action":"mute","track_index":1,"value":1})",
       commands({{"set_track_mute", R"({"mute":true,"track_index":1})"}}), 200,
       R"({"action":"mute","cid":"phone","t":"sync_track","track_index":1,"value":true})", false, "tracks.1.mute", "true"},
      {"a double is no flag", "/api/track", R"({"action":"mute","track_index":1,"value":0.5})",
       commands({{"set_track_mute", R"({"mute":false,"track_index":1})"}}), 200,
       R"({"action":"mute","cid":"phone","t":"sync_track","track_index":1,"value":false})", false, "tracks.1.mute",
       "false"},
      {"a level in a string: the others get the 0 Live got, not the text", "/api/track",
       R"({"action":"pan","track_index":2,"value":"0.5","name":"x","send_index":[1]})",
       commands({{"set_track_pan", R"({"pan":0,"track_index":2})"}}), 200,
       R"({"action":"pan","cid":"phone","t":"sync_track","track_index":2,"value":0})", false, "tracks.2.panning", "0"},
      {"solo", "/api/track", R"({"action":"solo","track_index":3,"value":true})",
       commands({{"set_track_solo", R"({"solo":true,"track_index":3})"}}), 200,
       R"({"action":"solo","cid":"phone","t":"sync_track","track_index":3,"value":true})", false, "tracks.3.solo", "true"},
      {"arm", "/api/track", R"({"action":"arm","track_index":0,"value":true})",
       commands({{"set_track_arm", R"({"arm":true,"track_index":0})"}}), 200,
       R"({"action":"arm","cid":"phone","t":"sync_track","track_index":0,"value":true})", false, "tracks.0.arm", "true"},
      {"send", "/api/track", R"({"action":"send","track_index":0,"send_index":1,"value":0.3})",
       commands({{"set_track_send", R"({"send_index":1,"track_index":0,"value":0.3})"}}), 200,
       R"({"action":"send","cid":"phone","send_index":1,"t":"sync_track","track_index":0,"value":0.3})", false,
       "tracks.0.sends.1.value", "0.3"},
      {"rename", "/api/track", R"({"action":"rename","track_index":3,"name":"Strings"})",
       commands({{"set_track_name", R"({"name":"Strings","track_index":3})"}}), 200,
       R"({"action":"rename","cid":"phone","name":"Strings","t":"sync_track","track_index":3})", true, "tracks.3.name",
       R"("Strings")"},
      {"a long name is cut for Live and the others", "/api/track", long_rename.c_str(),
       commands({{"set_track_name", cut_command.c_str()}}), 200, cut_broadcast.c_str(), true, "tracks.3.name",
       cut_value.c_str()},
      {"rename without a name", "/api/track", R"({"action":"rename","track_index":3})",
       commands({{"set_track_name", R"({"name":"","track_index":3})"}}), 200,
       R"({"action":"rename","cid":"phone","t":"sync_track","track_index":3})", true, "tracks.3.name", R"("")"},
      {"color", "/api/track", R"({"action":"color","track_index":3,"color_index":12})",
       commands({{"set_track_color", R"({"color_index":12,"track_index":3})"}}), 200,
       R"({"action":"color","cid":"phone","t":"sync_track","track_index":3})", true, "tracks.3.color_index", "12"},
      {"duplicate", "/api/track", R"({"action":"duplicate","track_index":1})",
       commands({{"duplicate_track", R"({"track_index":1})"}}), 200,
       R"({"action":"duplicate","cid":"phone","t":"sync_track","track_index":1})", true, "session.track_count", "8"},
      {"delete", "/api/track", R"({"action":"delete","track_index":2})", commands({{"delete_track", R"({"track_index":2})"}}), 200,
       R"({"action":"delete","cid":"phone","t":"sync_track","track_index":2})", true, "session.track_count", "7"},
      // Refusals: nothing is broadcast or dropped, and the set is as it was.
      {"fold takes the value when there is no fold", "/api/track", R"({"action":"fold","track_index":4,"value":true})",
       commands({{"set_track_fold", R"({"fold":true,"track_index":4})"}}), 500, "Track 4 is not a group track", false,
       "session.track_count", "7"},
      {"fold takes fold over the value", "/api/track", R"({"action":"fold","track_index":4,"fold":false,"value":true})",
       commands({{"set_track_fold", R"({"fold":false,"track_index":4})"}}), 500, "Track 4 is not a group track", false,
       "session.track_count", "7"},
      {"Live refuses a track out of range", "/api/track", R"({"action":"delete","track_index":99})",
       commands({{"delete_track", R"({"track_index":99})"}}), 500, "Track index 99 out of range", false,
       "session.track_count", "7"},
      {"unknown action", "/api/track", R"({"action":"explode","track_index":1})", commands({}), 400, "Unknown track action", false,
       "session.track_count", "7"},
      {"no action", "/api/track", R"({"track_index":1})", commands({}), 400, "Unknown track action", false, "session.track_count", "7"},
      {"there is no mixer action", "/api/track", R"({"action":"mixer","track_index":1})", commands({}), 400, "Unknown track action",
       false, "session.track_count", "7"},
  });
  EXPECT_EQ(rig.journal().size(), 0u);
}

// A mixer move sent by one phone reaches the phone's own other connections too: the broadcast
// goes to everyone and carries the sender's id for the clients to tell.
TEST(TrackRoute, SenderSeesItsOwnBroadcast) {
  ControlRig rig;
  WsTestClient own(rig.bridge.port(), std::string("/ws?cid=") + kPhoneId);
  ASSERT_TRUE(own.joined());
  ASSERT_EQ(rig.post("/api/track", R"({"action":"volume","track_index":1,"value":0.4})").status, 200);
  const std::optional<Json> msg = own.read_type("sync_track");
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->at("cid"), Json(kPhoneId));
}

}  // namespace
