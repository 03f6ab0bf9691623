// GET and POST /api/arrangement against the real bridge and simulator: what reached Live, the
// answers, the broadcasts a second client saw, the cached set, the journal and the set read
// back; a scripted Live where the simulator cannot give the replies a case needs.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/arrangement_composite.h"
#include "api/clip.h"
#include "support/control_rig.h"
#include "support/fake_peer.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

constexpr const char* kPath = "/api/arrangement";
// The record-off of a fixed-length recording comes from the bridge alone, well after the answer.
constexpr std::chrono::milliseconds kRecordStopDeadline = 10s;

// Text that does not parse gives a default-built Json instead of an exception, so send_and_log
// still returns and the test fails on its body comparison, with the status and commands checked as
// well.
Json parse_or_null(const std::string& text) {
  try {
    return Json::parse(text);
  } catch (const std::exception&) {
    return Json();
  }
}

// The envelope is parsed and dumped again, so the expected text is written by the same JSON code
// as the answer and the spacing in the literals does not matter. `result` has to be valid JSON on
// its own, or the parse throws.
std::string ok_result_text(const char* result) { return Json::parse(std::string(R"({"ok":true,"result":)") + result + "}").dump(); }

// Built as an object rather than pasted together, so that any escaping the message needs is left
// to dump().
std::string refusal_text(const char* error) {
  Json r = Json::object();
  r["ok"] = false;
  r["error"] = error;
  return r.dump();
}

// One composite request on the rig: the answer and the Live commands it caused.
struct Exchange {
  int status;
  std::string body;  // compact JSON
  // Holds what Live had received by the time the answer was back. A command the bridge sends
  // later, such as the record-off after a fixed-length recording, is not in here and has to be
  // polled for.
  Json sent;
};

Exchange send_and_log(ControlRig& rig, const std::string& body) {
  // The result is dropped on purpose. Reading the log also empties it, so this clears what setup
  // requests left behind, and the reading after the post holds this request's commands alone.
  rig.live_commands();
  const HttpResponse r = rig.post(kPath, body);
  return {r.status, parse_or_null(r.body).dump(), rig.live_commands()};
}

// The same note n times over, since only the count matters to the case that uses it. Zero gives
// "[]"; 2 gives two objects with one comma between them, because the separator is written before
// each note but the first.
std::string notes_array(std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += std::string(i ? "," : "") + R"({"pitch":38,"start_time":0,"duration":1,"velocity":100})";
  return s + "]";
}

// A Live whose answer to each command `answer` chooses: a result as JSON text, or nullopt for
// an error reply carrying kRefusal.
constexpr const char* kRefusal = "Live is busy";
using Answer = std::function<std::optional<std::string>(const std::string& type, const Json& params)>;

// The returned script keeps its own copy of `answer`, so lambdas passed in may go out of scope,
// but what they capture by pointer must live on. It serves a connection until read_request gives
// nothing more, with exactly one reply line for each request, ended by the newline.
FakePeer::Script scripted_live(Answer answer) {
  return [answer](PeerConnection& c, int) {
    while (const std::optional<std::string> request = c.read_request()) {
      const Json r = Json::parse(*request);
      const std::optional<std::string> result = answer(r.at("type").as_string_or(""), r.at("params"));
      Json reply = Json::object();
      reply["status"] = result ? "success" : "error";
      // The chosen text is parsed before it is sent, so a case must supply valid JSON here. An
      // empty result is "{}", not an empty string.
      if (result) reply["result"] = Json::parse(*result);
      if (!result) reply["message"] = kRefusal;
      c.send(reply.dump() + "\n");
    }
  };
}

// The commands a scripted Live received, as the simulator logs them, without the telemetry's polls.
Json sent_to(FakePeer& live) {
  Json out = Json::array();
  for (const std::string& request : live.requests()) {
    const Json r = Json::parse(request);
    if (r.at("type") == Json("get_session_info")) continue;
    Json entry = Json::object();
    entry["type"] = r.at("type");
    entry["params"] = r.at("params");
    out.push_back(entry);
  }
  return out;
}

// The port is read here, so the peer has to exist first. Declaring the peer before the bridge, as
// the tests do, also means the bridge is destroyed first and never outlives the Live it talks to.
Bridge bridge_on(FakePeer& live) { return Bridge(BridgeOptions{{{"ABLETON_PORT", std::to_string(live.port())}}}); }

// The tests on a scripted Live have no ControlRig to post through, so the content type and the
// client id are supplied here by hand.
HttpResponse post_to(Bridge& bridge, const std::string& body) {
  return bridge.post(kPath, body, {{"content-type", "application/json"}, {"x-corvalink-client", kPhoneId}});
}

// Song position, loop, switches, cue points and track selection, in order on the demo set
// (cue points Intro 0, Verse 16, Chorus 48, Breakdown 80, Outro 112; stopped at beat 0).
TEST(ArrangementRoute, TransportAndCueActions) {
  ControlRig rig;
  // The rows share one set and depend on their order. "Next" from beat 0 lands on 16; the jump to
  // index 3 lands on 80, so the following "next" reaches 112. The cue added at 200 becomes index 5
  // and stretches the song to 200; moving it to beat 0 brings the length back to 112. On a 200 the
  // sixth column is the expected broadcast, nullptr for none; on a refusal it is the error text.
  // Two closing nullptrs mean nothing is read back from the set.
  check_route_rows(rig, {
      {"seek", kPath, R"({"action":"seek","time":32})", commands({{"set_song_time", R"({"time":32})"}}), 200,
       R"({"cid":"phone","t":"sync_seek","time":32})", false, "session.current_song_time", "32"},
      {"a time that is not a number seeks to the start", kPath, R"({"action":"seek","time":"abc"})",
       commands({{"set_song_time", R"({"time":0})"}}), 200, R"({"cid":"phone","t":"sync_seek","time":0})", false,
       "session.current_song_time", "0"},
      {"so does a time before it", kPath, R"({"action":"seek","time":-8})",
       commands({{"set_song_time", R"({"time":0})"}}), 200, R"({"cid":"phone","t":"sync_seek","time":0})", false,
       "session.current_song_time", "0"},
      {"a whole loop", kPath, R"({"action":"loop","enabled":true,"start":8,"length":16})",
       commands({{"set_loop", R"({"enabled":true,"length":16,"start":8})"}}), 200,
       R"({"cid":"phone","loop":true,"loop_length":16,"loop_start":8,"t":"sync_loop"})", true, "session.loop_length",
       "16"},
      {"only a start: the rest of the loop stays, and only the start is announced", kPath,
       R"({"action":"loop","start":4})", commands({{"set_loop", R"({"start":4})"}}), 200,
       R"({"cid":"phone","loop_start":4,"t":"sync_loop"})", true, "session.loop_start", "4"},
      {"a flag of 0 switches the loop off", kPath, R"({"action":"loop","enabled":0})",
       commands({{"set_loop", R"({"enabled":false})"}}), 200, R"({"cid":"phone","loop":false,"t":"sync_loop"})", true,
       "session.loop", "false"},
      {"metronome on", kPath, R"({"action":"metronome","enabled":true})",
       commands({{"set_metronome", R"({"enabled":true})"}}), 200,
       R"({"action":"metronome","cid":"phone","metronome":true,"t":"sync_arr"})", false, "session.metronome", "true"},
      {"metronome without a flag is off, not a toggle", kPath, R"({"action":"metronome"})",
       commands({{"set_metronome", R"({"enabled":false})"}}), 200,
       R"({"action":"metronome","cid":"phone","metronome":false,"t":"sync_arr"})", false, "session.metronome", "false"},
      {"record mode with a non-zero integer", kPath, R"({"action":"record","enabled":1})",
       commands({{"set_record_mode", R"({"enabled":true})"}}), 200,
       R"({"action":"record","cid":"phone","record_mode":true,"t":"sync_arr"})", false, "session.record_mode", "true"},
      {"a flag in a string is the default", kPath, R"({"action":"record","enabled":"yes"})",
       commands({{"set_record_mode", R"({"enabled":false})"}}), 200,
       R"({"action":"record","cid":"phone","record_mode":false,"t":"sync_arr"})", false, "session.record_mode",
       "false"},
      {"cue without a cue action goes to the next one", kPath, R"({"action":"cue"})",
       commands({{"jump_to_cue", R"({"action":"next"})"}}), 200, R"({"action":"cue","cid":"phone","t":"sync_arr"})",
       false, "session.current_song_time", "16"},
      {"a cue action passes through with its index", kPath, R"({"action":"cue","cue_action":"jump","index":3})",
       commands({{"jump_to_cue", R"({"action":"jump","index":3})"}}), 200,
       R"({"action":"cue","cid":"phone","t":"sync_arr"})", false, "session.current_song_time", "80"},
      {"a cue action that is not text is next", kPath, R"({"action":"cue","cue_action":7})",
       commands({{"jump_to_cue", R"({"action":"next"})"}}), 200, R"({"action":"cue","cid":"phone","t":"sync_arr"})",
       false, "session.current_song_time", "112"},
      {"a named cue point added at a time", kPath, R"({"action":"cue","cue_action":"add","time":200,"name":"Coda"})",
       commands({{"jump_to_cue", R"({"action":"add","name":"Coda","time":200})"}}), 200,
       R"({"action":"cue","cid":"phone","t":"sync_arr"})", false, "session.song_length", "200"},
      {"a new time that is not a number is beat 0", kPath,
       R"({"action":"cue","cue_action":"move","index":5,"new_time":"x"})",
       commands({{"jump_to_cue", R"({"action":"move","index":5,"new_time":0})"}}), 200,
       R"({"action":"cue","cid":"phone","t":"sync_arr"})", false, "session.song_length", "112"},
      {"Live refuses a cue action it does not know", kPath, R"({"action":"cue","cue_action":"spin"})",
       commands({{"jump_to_cue", R"({"action":"spin"})"}}), 500, "Unknown cue action: spin", false, nullptr, nullptr},
      {"every track back to the arrangement", kPath, R"({"action":"back_to_arranger"})",
       commands({{"back_to_arranger", "{}"}}), 200, R"({"action":"back_to_arranger","cid":"phone","t":"sync_arr"})",
       false, nullptr, nullptr},
      {"one track back, its index truncated", kPath, R"({"action":"back_to_arranger","track_index":2.7})",
       commands({{"back_to_arranger", R"({"track_index":2})"}}), 200,
       R"({"action":"back_to_arranger","cid":"phone","t":"sync_arr"})", false, nullptr, nullptr},
      {"select a track: not announced", kPath, R"({"action":"select_track","track_index":3})",
       commands({{"select_track", R"({"track_index":3})"}}), 200, nullptr, false, "session.selected_track", "3"},
      {"no track index selects the first", kPath, R"({"action":"select_track"})",
       commands({{"select_track", R"({"track_index":0})"}}), 200, nullptr, false, "session.selected_track", "0"},
      {"unknown action", kPath, R"({"action":"rewind"})", commands({}), 400, "Unknown arrangement action", false,
       nullptr, nullptr},
      {"no action", kPath, R"({"time":3})", commands({}), 400, "Unknown arrangement action", false, nullptr, nullptr},
      {"an action that is not text", kPath, R"({"action":1})", commands({}), 400, "Unknown arrangement action", false,
       nullptr, nullptr},
      {"actions are exact", kPath, R"({"action":"Seek"})", commands({}), 400, "Unknown arrangement action", false,
       nullptr, nullptr},
  });
  // Neither the successful actions nor the refused ones leave a journal entry.
  EXPECT_EQ(rig.journal().size(), 0u);
}

// Scenes copied into the arrangement and arrangement clips edited, in order on the demo set.
// Clip edits pass the body through as written, minus "action".
TEST(ArrangementRoute, SceneCopyAndClipActions) {
  ControlRig rig;
  // This one text is spliced into both the request and the expected command, which makes the row a
  // check that the notes reach Live unchanged.
  const std::string notes = R"([{"duration":1,"pitch":38,"start_time":0,"velocity":100}])";
  // The rows hold only pointers taken with c_str(), so this string and the two after it must stay
  // alive until check_route_rows returns. Do not build them inside a row.
  const std::string set_notes = R"({"action":"set_clip_notes","track_index":0,"clip_index":1,"notes":)" + notes + "}";
  const std::string notes_sent = R"({"clip_index":1,"notes":)" + notes + R"(,"track_index":0})";
  // One note over the limit, 16385 where the refusal names 16384. The row spells the number out,
  // so changing kMaxClipNotes means changing that text as well.
  const std::string too_many = R"({"action":"set_clip_notes","track_index":0,"clip_index":1,"notes":)" +
                               notes_array(kMaxClipNotes + 1) + "}";
  // Clip indices follow start times, so the order of rows matters. On track 1 the copies at 128
  // and 300 come first; the clip created at 64 is then index 0 and stays so when moved to 96. Its
  // duplicate starts where it ends, at 96 + 8 = 104, as index 1, which leaves the copy at 300 as
  // index 3 for the delete. Song lengths come from 4 beats a bar: 128 + 4 * 4 = 144 and 300 + 2 *
  // 4 = 308. The last two rows use tracks 3 and 2, so that the clips read back below are not
  // disturbed.
  check_route_rows(rig, {
      {"a scene copied at a time: not announced", kPath, R"({"action":"copy_scene","scene_index":3,"start_time":128,"bars":4})",
       commands({{"copy_scene_to_arrangement", R"({"bars":4,"scene_index":3,"start_time":128})"}}), 200, nullptr, false,
       "session.song_length", "144"},
      {"defaults; a track index in a string is no track", kPath, R"({"action":"copy_scene","track_index":"2"})",
       commands({{"copy_scene_to_arrangement", R"({"bars":16,"scene_index":0})"}}), 200, nullptr, false, nullptr,
       nullptr},
      {"a track index as a double is one track", kPath,
       R"({"action":"copy_scene","scene_index":1,"start_time":300,"bars":2,"track_index":1.9})",
       commands({{"copy_scene_to_arrangement", R"({"bars":2,"scene_index":1,"start_time":300,"track_index":1})"}}), 200,
       nullptr, false, "session.song_length", "308"},
      {"create", kPath, R"({"action":"create_clip","track_index":1,"start_time":64,"length":8})",
       commands({{"create_arrangement_clip", R"({"length":8,"start_time":64,"track_index":1})"}}), 200,
       R"({"action":"create_clip","cid":"phone","t":"sync_arr"})", false, nullptr, nullptr},
      {"move", kPath, R"({"action":"move_clip","track_index":1,"clip_index":0,"start_time":96})",
       commands({{"move_arrangement_clip", R"({"clip_index":0,"start_time":96,"track_index":1})"}}), 200,
       R"({"action":"move_clip","cid":"phone","t":"sync_arr"})", false, nullptr, nullptr},
      {"duplicate", kPath, R"({"action":"duplicate_clip","track_index":1,"clip_index":0})",
       commands({{"duplicate_arrangement_clip", R"({"clip_index":0,"track_index":1})"}}), 200,
       R"({"action":"duplicate_clip","cid":"phone","t":"sync_arr"})", false, nullptr, nullptr},
      {"mute", kPath, R"({"action":"mute_clip","track_index":1,"clip_index":1,"muted":true})",
       commands({{"mute_arrangement_clip", R"({"clip_index":1,"muted":true,"track_index":1})"}}), 200,
       R"({"action":"mute_clip","cid":"phone","t":"sync_arr"})", false, nullptr, nullptr},
      {"resize", kPath, R"({"action":"resize_clip","track_index":1,"clip_index":1,"length":4})",
       commands({{"resize_arrangement_clip", R"({"clip_index":1,"length":4,"track_index":1})"}}), 200,
       R"({"action":"resize_clip","cid":"phone","t":"sync_arr"})", false, nullptr, nullptr},
      {"delete: members Live does not know go too", kPath,
       R"({"action":"delete_clip","track_index":1,"clip_index":3,"note":"as sent"})",
       commands({{"delete_arrangement_clip", R"({"clip_index":3,"note":"as sent","track_index":1})"}}), 200,
       R"({"action":"delete_clip","cid":"phone","t":"sync_arr"})", false, nullptr, nullptr},
      {"Live refuses a clip that is not there", kPath, R"({"action":"delete_clip","track_index":1,"clip_index":9})",
       commands({{"delete_arrangement_clip", R"({"clip_index":9,"track_index":1})"}}), 500,
       "Arrangement clip index 9 out of range", false, nullptr, nullptr},
      {"notes", kPath, set_notes.c_str(), commands({{"set_arrangement_clip_notes", notes_sent.c_str()}}), 200,
       R"({"cid":"phone","clip_index":1,"source":"arrangement","t":"clip_notes","track_index":0})", false, nullptr,
       nullptr},
      {"more notes than a clip may take never reach Live", kPath, too_many.c_str(), commands({}), 400,
       "Too many notes: at most 16384 per clip", false, nullptr, nullptr},
      {"audio properties", kPath, R"({"action":"set_clip_audio","track_index":4,"clip_index":0,"pitch_coarse":-3})",
       commands({{"set_arrangement_clip_audio", R"({"clip_index":0,"pitch_coarse":-3,"track_index":4})"}}), 200,
       R"({"action":"set_clip_audio","cid":"phone","t":"sync_arr"})", false, nullptr, nullptr},
      // Values beyond what Live takes are brought within it, not passed on.
      {"a length past any song is the longest Live takes", kPath,
       R"({"action":"create_clip","track_index":3,"start_time":0,"length":1e308})",
       commands({{"create_arrangement_clip", R"({"length":1000000,"start_time":0,"track_index":3})"}}), 200,
       R"({"action":"create_clip","cid":"phone","t":"sync_arr"})", false, nullptr, nullptr},
      {"so are bars past the most a copy takes, and a time before the start", kPath,
       R"({"action":"copy_scene","scene_index":2,"bars":2147483647,"start_time":-64,"track_index":2})",
       commands({{"copy_scene_to_arrangement", R"({"bars":1024,"scene_index":2,"start_time":0,"track_index":2})"}}),
       200, nullptr, false, nullptr, nullptr},
  });
  // Bass: created at 64 and moved to 96, its copy at 104 (muted, then cut to 4 beats), the
  // scene copies at 128 and 300, the last one deleted.
  const Json bass = at_path(rig.sim.result("get_arrangement_info"), "tracks.1.clips");
  // Each clip is reduced to "start+length", with " muted" added where it applies, so one
  // comparison covers number, order, position and mute state, and a failure prints readably.
  std::vector<std::string> clips;
  for (const Json& c : bass.get_array()) {
    clips.push_back(c.at("start_time").dump() + "+" + c.at("length").dump() + (c.at("muted").as_bool() ? " muted" : ""));
  }
  EXPECT_EQ(clips, (std::vector<std::string>{"96+8", "104+4 muted", "128+16"}));
  // Reads the clip back from the simulator to show that the notes were stored and not merely sent.
  // Track 0, clip 1 is the one the "notes" row wrote, and 38 is the pitch of its single note.
  EXPECT_EQ(at_path(rig.sim.result("get_arrangement_clip_detail", Json::parse(R"({"track_index":0,"clip_index":1})")),
                    "notes.0.pitch")
                .dump(),
            "38");
}

// The information is Live's, as it gave it.
TEST(ArrangementRoute, GetAnswersLiveInformation) {
  ControlRig rig;
  // send_and_log only posts, so the GET has to empty the command log itself before the request.
  rig.live_commands();
  const HttpResponse r = rig.bridge.get(kPath);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(rig.live_commands().dump(), commands({{"get_arrangement_info", "{}"}}).dump());
  const Json body = Json::parse(r.body);
  // Together with the three members checked next, the size pins the whole envelope: a member added
  // to the answer makes this fail.
  EXPECT_EQ(body.size(), 3u) << r.body;
  EXPECT_EQ(body.at("ok"), Json(true));
  EXPECT_EQ(body.at("needs_live_restart"), Json(false));
  EXPECT_EQ(body.at("data").dump(), rig.sim.result("get_arrangement_info").dump()) << "stopped: the position holds still";
}

// Cue points sorted by time; a loop from the last one reaches the song's end, at least 16 beats.
TEST(ArrangementRoute, LoopBetweenCues) {
  ControlRig rig;
  struct Case {
    const char* why;
    const char* setup;  // a request sent first, or nullptr
    const char* body;
    const char* loop;   // set_loop params and the answer's result
  };
  // A loop runs from the chosen cue point to the next one, so index 2 gives 80 - 48 = 32 and 3.9,
  // cut to 3, gives 112 - 80 = 32. Index 5 is brought back to 4, where the song also ends, so the
  // 16-beat minimum applies. The setup loop then ends at 300 + 20 = 320, which gives 320 - 112 =
  // 208; it has to stay after the index 5 row, which needs the short song. The twin at 16 leaves a
  // gap of 0, raised to 1 beat.
  const Case cases[] = {
      {"the first cue point by default", nullptr, R"({"action":"loop_between_cues"})", R"({"length":16,"start":0})"},
      {"to the next cue point", nullptr, R"({"action":"loop_between_cues","cue_index":2})", R"({"length":32,"start":48})"},
      {"an index as a double is truncated", nullptr, R"({"action":"loop_between_cues","cue_index":3.9})",
       R"({"length":32,"start":80})"},
      {"below the range is the first", nullptr, R"({"action":"loop_between_cues","cue_index":-4})",
       R"({"length":16,"start":0})"},
      {"past the end is the last, 16 beats when the song ends there", nullptr,
       R"({"action":"loop_between_cues","cue_index":5})", R"({"length":16,"start":112})"},
      {"from the last to the song's end", R"({"action":"loop","start":300,"length":20})",
       R"({"action":"loop_between_cues","cue_index":4})", R"({"length":208,"start":112})"},
      {"two cue points at the same time loop one beat", R"({"action":"cue","cue_action":"add","time":16,"name":"Twin"})",
       R"({"action":"loop_between_cues","cue_index":1})", R"({"length":1,"start":16})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The setup goes out before send_and_log empties the log, so its commands stay out of x.sent.
    // Its broadcast is not consumed here and is still waiting when the end of the test collects
    // them.
    if (c.setup) {
      ASSERT_EQ(rig.post(kPath, c.setup).status, 200);
    }
    const Exchange x = send_and_log(rig, c.body);
    EXPECT_EQ(x.status, 200);
    EXPECT_EQ(x.body, ok_result_text(c.loop));
    // The answer gives only start and length, while the command also switches the loop on. Adding
    // the flag to the same object makes the two agree on the numbers.
    Json loop = Json::parse(c.loop);
    loop["enabled"] = true;
    EXPECT_EQ(x.sent.dump(), commands({{"get_arrangement_info", "{}"}, {"set_loop", loop.dump().c_str()}}).dump());
    EXPECT_EQ(at_path(rig.live_set(), "session.loop"), Json(true));
  }
  // Only the two setup requests were announced.
  std::vector<std::string> announced;
  while (const std::optional<Json> msg = rig.next_broadcast(300ms)) announced.push_back(msg->at("t").as_string());
  EXPECT_EQ(announced, (std::vector<std::string>{"sync_loop", "sync_arr"}));
}

// Pre-roll in 4/4 on the demo's cue points (0, 16, 48, 80, 112).
TEST(ArrangementRoute, PrerollCue) {
  ControlRig rig;
  struct Case {
    const char* why;
    const char* body;
    const char* result;
  };
  // The start is the cue time less the bars times 4 beats, held at 0 or later. Index 1 with the
  // default 2 bars gives 16 - 8 = 8; with 5 bars it would be 16 - 20 = -4, so 0. Twenty bars are
  // cut to 8, giving 80 - 32 = 48, and -1 is raised to 0, which starts on the cue itself. Index 40
  // becomes 4, giving 112 - 8 = 104.
  const Case cases[] = {
      {"two bars before the first cue point is the start of the song", R"({"action":"preroll_cue"})",
       R"({"cue_time":0,"start_time":0})"},
      {"two bars before cue point 1", R"({"action":"preroll_cue","index":1})", R"({"cue_time":16,"start_time":8})"},
      {"never before beat 0", R"({"action":"preroll_cue","index":1,"preroll_bars":5})", R"({"cue_time":16,"start_time":0})"},
      {"at most 8 bars", R"({"action":"preroll_cue","index":3,"preroll_bars":20})", R"({"cue_time":80,"start_time":48})"},
      {"no fewer than 0 bars", R"({"action":"preroll_cue","index":2,"preroll_bars":-1})",
       R"({"cue_time":48,"start_time":48})"},
      {"bars in a string are the default", R"({"action":"preroll_cue","index":2,"preroll_bars":"4"})",
       R"({"cue_time":48,"start_time":40})"},
      {"an index past the end is the last cue point", R"({"action":"preroll_cue","index":40})",
       R"({"cue_time":112,"start_time":104})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Exchange x = send_and_log(rig, c.body);
    EXPECT_EQ(x.status, 200);
    EXPECT_EQ(x.body, ok_result_text(c.result));
    // Taken from the expected answer, so the position reported to the client and the one sent to
    // Live have to be the same.
    const std::string seek = R"({"time":)" + Json::parse(c.result).at("start_time").dump() + "}";
    // The seek comes before the start of playback; the other way round, Live would begin to play
    // from the old position. The arrangement is read again for every request, so cue points
    // changed in Live are picked up.
    EXPECT_EQ(x.sent.dump(),
              commands({{"get_arrangement_info", "{}"}, {"set_song_time", seek.c_str()}, {"start_playback", "{}"}}).dump());
  }
  EXPECT_EQ(at_path(rig.live_set(), "session.is_playing"), Json(true));
  // One check after all the cases is enough: nothing else on this rig is announced, so a broadcast
  // from any of them would still be waiting here.
  EXPECT_FALSE(rig.next_broadcast(300ms));
}

// Without cue points neither helper sends anything after reading the arrangement.
TEST(ArrangementRoute, NoCuePointsNoLoopNorPreroll) {
  // Three ways to have no cue points: the member is absent, it is an object where a list is
  // expected, or the list is empty. The same refusal is expected for each, so a reply of the wrong
  // shape counts as having none.
  const char* infos[] = {R"({"song_length":64,"signature_numerator":4})", R"({"cue_points":{"time":0}})",
                         R"({"cue_points":[]})"};
  for (const char* info : infos) {
    SCOPED_TRACE(info);
    // Only the pointer is captured, which is enough because `info` points at a string literal that
    // lasts for the whole program. Every other command gets "{}", so a stray set_loop or
    // start_playback would succeed and then show up in the list of sent commands.
    FakePeer live(scripted_live([info](const std::string& type, const Json&) -> std::optional<std::string> {
      return type == "get_arrangement_info" ? info : "{}";
    }));
    Bridge bridge = bridge_on(live);
    for (const char* body : {R"({"action":"loop_between_cues","cue_index":1})", R"({"action":"preroll_cue"})"}) {
      const HttpResponse r = post_to(bridge, body);
      // A 400, not the 500 used when Live refuses: Live answered the reading normally, and it is
      // the bridge that turns the request down.
      EXPECT_EQ(r.status, 400);
      EXPECT_EQ(r.body, refusal_text("Aucun repère"));
    }
    // One reading for each of the two requests and nothing after it: no loop, no seek, no
    // playback.
    EXPECT_EQ(sent_to(live).dump(), commands({{"get_arrangement_info", "{}"}, {"get_arrangement_info", "{}"}}).dump());
  }
}

// A loop of the bars from the current position, recorded; record mode goes off by itself once
// they have played (the tempo is raised so that this takes a moment), playback and loop stay.
TEST(ArrangementRoute, FixedLengthRecording) {
  ControlRig rig;
  // At 999 beats a minute the 16 beats of the default case play in just under a second, well
  // inside the 10-second deadline. The 256 beats of the 64-bar case would take about 15 seconds,
  // more than the deadline allows.
  ASSERT_EQ(rig.post("/api/transport", R"({"action":"tempo","tempo":999})").status, 200);
  struct Case {
    const char* why;
    const char* body;
    int bars;
    int length;
    bool wait_for_stop;  // false: the stop is minutes away, only the start is checked
  };
  // The length is the bars after truncation and clamping, times 4 beats: 2.9 becomes 2 and gives
  // 8, 0 becomes 1 and gives 4, 100 becomes 64 and gives 256. The 64-bar case belongs at the end,
  // because its recording is still running when its checks are over and its record-off could
  // otherwise land in the log of a later case.
  const Case cases[] = {
      {"four bars by default", R"({"action":"fixed_rec"})", 4, 16, true},
      {"zero bars record one", R"({"action":"fixed_rec","bars":0})", 1, 4, true},
      {"a double is truncated", R"({"action":"fixed_rec","bars":2.9})", 2, 8, true},
      {"more than 64 bars record 64", R"({"action":"fixed_rec","bars":100})", 64, 256, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The case before leaves playback running, so the position would have moved on. Stopping first
    // and then seeking puts every case at beat 8, the start that the expected loop and result
    // contain.
    ASSERT_EQ(rig.post("/api/transport", R"({"action":"stop"})").status, 200);
    ASSERT_EQ(rig.post(kPath, R"({"action":"seek","time":8})").status, 200);
    const Exchange x = send_and_log(rig, c.body);
    EXPECT_EQ(x.status, 200);
    const std::string loop = R"({"enabled":true,"length":)" + std::to_string(c.length) + R"(,"start":8})";
    const std::string result = R"({"bars":)" + std::to_string(c.bars) + R"(,"length":)" + std::to_string(c.length) +
                               R"(,"start":8})";
    EXPECT_EQ(x.body, ok_result_text(result.c_str()));
    // The loop is in place before record mode and playback are switched on, so the recording is
    // confined to its bars from the first beat.
    EXPECT_EQ(x.sent.dump(), commands({{"get_arrangement_info", "{}"},
                                       {"set_loop", loop.c_str()},
                                       {"set_record_mode", R"({"enabled":true})"},
                                       {"start_playback", "{}"}})
                                 .dump());
    // With the stop still far off, the check is that record mode is on after the answer, which
    // shows that the request does not wait for the recording to finish.
    if (!c.wait_for_stop) {
      EXPECT_EQ(at_path(rig.live_set(), "session.record_mode"), Json(true)) << "answered before the stop";
      continue;
    }
    // Each poll empties the log, so what it returns has to be gathered here or it would be lost to
    // the comparison below.
    Json later = Json::array();
    ASSERT_TRUE(sim_eventually(
        [&] {
          const Json more = rig.live_commands();
          for (const Json& e : more.get_array()) later.push_back(e);
          return later.size() > 0;
        },
        kRecordStopDeadline));
    // Exactly one command may have come by itself. A stop of playback or a change to the loop sent
    // along with it would make this fail; the state read next confirms that both were left alone.
    EXPECT_EQ(later.dump(), commands({{"set_record_mode", R"({"enabled":false})"}}).dump());
    const Json session = rig.live_set().at("session");
    EXPECT_EQ(session.at("record_mode"), Json(false));
    EXPECT_EQ(session.at("is_playing"), Json(true));
    EXPECT_EQ(session.at("loop"), Json(true));
  }
}

// Without sections, the default structure in 4/4: Intro at bar 1 is the demo's cue point at
// beat 0 and is only renamed; the others are made, after the song was lengthened to reach them,
// all in one batch, then every section is named in a second.
TEST(ArrangementRoute, DefaultStructure) {
  ControlRig rig;
  // A section's time is (bar - 1) * 4, so bars 17, 25, 49 and 61 fall on beats 64, 96, 192 and
  // 240. The answer lists each section with its bar, name and computed time.
  const Exchange x = send_and_log(rig, R"({"action":"create_structure"})");
  EXPECT_EQ(x.status, 200);
  EXPECT_EQ(x.body, ok_result_text(R"({"sections":[{"bar":1,"name":"Intro","time":0},{"bar":17,"name":"Break","time":64},)"
                                   R"({"bar":25,"name":"Drop","time":96},{"bar":49,"name":"Outro","time":192},)"
                                   R"({"bar":61,"name":"Fin","time":240}]})"));
  // The loop is sent switched off, only to stretch the song: 248 is the last section at 240 plus 8
  // beats. It has to come before the toggles, which place cue points beyond the old end at 112.
  // There is no toggle at 0, because toggling where a cue point exists removes it. Renames address
  // cue points by time, since indices shift as new ones are inserted.
  EXPECT_EQ(x.sent.dump(), commands({{"get_arrangement_info", "{}"},
                                     {"set_loop", R"({"enabled":false,"length":248,"start":0})"},
                                     {"jump_to_cue", R"({"action":"toggle","time":64})"},
                                     {"jump_to_cue", R"({"action":"toggle","time":96})"},
                                     {"jump_to_cue", R"({"action":"toggle","time":192})"},
                                     {"jump_to_cue", R"({"action":"toggle","time":240})"},
                                     {"jump_to_cue", R"({"action":"rename","name":"Intro","time":0})"},
                                     {"jump_to_cue", R"({"action":"rename","name":"Break","time":64})"},
                                     {"jump_to_cue", R"({"action":"rename","name":"Drop","time":96})"},
                                     {"jump_to_cue", R"({"action":"rename","name":"Outro","time":192})"},
                                     {"jump_to_cue", R"({"action":"rename","name":"Fin","time":240})"}})
                          .dump());
  // Cue points that no section falls on are kept, which is why the demo's Outro at 112 stands
  // beside the new one at 192. The indices are renumbered in time order.
  EXPECT_EQ(at_path(rig.sim.result("get_arrangement_info"), "cue_points").dump(),
            Json::parse(R"([{"index":0,"name":"Intro","time":0},{"index":1,"name":"Verse","time":16},)"
                        R"({"index":2,"name":"Chorus","time":48},{"index":3,"name":"Break","time":64},)"
                        R"({"index":4,"name":"Breakdown","time":80},{"index":5,"name":"Drop","time":96},)"
                        R"({"index":6,"name":"Outro","time":112},{"index":7,"name":"Outro","time":192},)"
                        R"({"index":8,"name":"Fin","time":240}])")
                .dump());
  EXPECT_FALSE(rig.next_broadcast(300ms));
}

// Given sections: a cue point a hair off the bar is renamed rather than doubled; two sections on
// one bar both name the one cue point made for them (a second toggle would delete it); a bar far
// past any song is brought back to the last bar a section may start at, so the arrangement is
// lengthened to tens of thousands of beats, not billions.
TEST(ArrangementRoute, GivenStructure) {
  ControlRig rig;
  // Bar 17 starts at beat 64, so this cue point lies 0.02 beats off it. It has to count as already
  // there, or the batch would add a second one right beside it.
  ASSERT_EQ(rig.post(kPath, R"({"action":"cue","cue_action":"add","time":64.02,"name":"Old"})").status, 200);
  const Exchange x = send_and_log(rig, R"({"action":"create_structure","sections":[{"name":"Break","bar":17},)"
                                   R"({"name":"A","bar":3},{"name":"B","bar":3.5},{"bar":0},{"name":7,"bar":"x"},)"
                                   R"({"name":"Far","bar":300000}]})");
  EXPECT_EQ(x.status, 200);
  // One entry comes back for each section given, in the order given, even where two share a bar.
  // Bar 3.5 is cut to 3; bar 0 and a bar that is text become 1; a missing name and a name that is
  // a number become "Section". Bar 300000 becomes 10000, at (10000 - 1) * 4 = 39996.
  EXPECT_EQ(x.body, ok_result_text(R"({"sections":[{"bar":17,"name":"Break","time":64},{"bar":3,"name":"A","time":8},)"
                                   R"({"bar":3,"name":"B","time":8},{"bar":1,"name":"Section","time":0},)"
                                   R"({"bar":1,"name":"Section","time":0},{"bar":10000,"name":"Far","time":39996}]})"));
  // Six sections need just two toggles. Beats 0 and 64 already have a cue point, and beat 8 is
  // asked for twice but toggled once. The loop length is again the latest section plus 8, 39996 +
  // 8 = 40004, taken from the greatest time. The renames are not reduced: all six are sent, in the
  // order given.
  EXPECT_EQ(x.sent.dump(), commands({{"get_arrangement_info", "{}"},
                                     {"set_loop", R"({"enabled":false,"length":40004,"start":0})"},
                                     {"jump_to_cue", R"({"action":"toggle","time":8})"},
                                     {"jump_to_cue", R"({"action":"toggle","time":39996})"},
                                     {"jump_to_cue", R"({"action":"rename","name":"Break","time":64})"},
                                     {"jump_to_cue", R"({"action":"rename","name":"A","time":8})"},
                                     {"jump_to_cue", R"({"action":"rename","name":"B","time":8})"},
                                     {"jump_to_cue", R"({"action":"rename","name":"Section","time":0})"},
                                     {"jump_to_cue", R"({"action":"rename","name":"Section","time":0})"},
                                     {"jump_to_cue", R"({"action":"rename","name":"Far","time":39996})"}})
                          .dump());
  std::vector<std::string> cues;
  const Json points = at_path(rig.sim.result("get_arrangement_info"), "cue_points");
  for (const Json& c : points.get_array()) {
    cues.push_back(c.at("time").dump() + " " + c.at("name").as_string());
  }
  // Where sections share a bar the last rename wins, so beat 8 ends up as B. The cue point at
  // 64.02 carries the new name but keeps its own time: it was not moved onto the bar.
  EXPECT_EQ(cues, (std::vector<std::string>{"0 Section", "8 B", "16 Verse", "48 Chorus", "64.02 Break", "80 Breakdown",
                                            "112 Outro", "39996 Far"}));
}

// Both sides of the bound on sections: one more is refused before Live hears of it.
TEST(ArrangementRoute, StructureSectionBound) {
  ControlRig rig;
  // Makes n sections on bars 1 to n, without names. The bars all differ, so no section is merged
  // with another on its way to Live.
  auto sections = [](std::size_t n) {
    std::string s = R"({"action":"create_structure","sections":[)";
    for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::string(R"({"bar":)") + std::to_string(i + 1) + "}";
    return s + "]}";
  };
  const Exchange over = send_and_log(rig, sections(kMaxStructureSections + 1));
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.body, refusal_text("Too many sections: at most 256"));
  // Not even the arrangement is read, so the count is checked before the first command goes out.
  EXPECT_EQ(over.sent.dump(), "[]");
  // Exactly at the limit, on the same rig: the refusal before it must not have left anything
  // behind that hinders this request.
  const Exchange at = send_and_log(rig, sections(kMaxStructureSections));
  EXPECT_EQ(at.status, 200);
  EXPECT_EQ(Json::parse(at.body).at("result").at("sections").size(), kMaxStructureSections);
}

// Performance recording and its stop: the chains, the answers and the journal.
TEST(ArrangementRoute, PerformanceRecording) {
  ControlRig rig;
  struct Case {
    const char* why;
    const char* body;
    Json sent;
    const char* result;
    const char* label;
    const char* detail;
  };
  // Order matters in this chain. The loop goes off first so that the recording is not held inside
  // it, the position is set before anything runs, and record mode is on before playback starts, so
  // the first beats are not missed.
  const Json from_start = commands({{"set_loop", R"({"enabled":false})"},
                                    {"set_song_time", R"({"time":0})"},
                                    {"set_record_mode", R"({"enabled":true})"},
                                    {"start_playback", "{}"}});
  // The same chain without the seek, so recording starts from wherever the song stands.
  const Json from_here =
      commands({{"set_loop", R"({"enabled":false})"}, {"set_record_mode", R"({"enabled":true})"}, {"start_playback", "{}"}});
  const Json stop = commands(
      {{"stop_playback", "{}"}, {"set_record_mode", R"({"enabled":false})"}, {"back_to_arranger", "{}"}});
  const char* started = "Enregistrement Session → Arrangement lancé";
  const char* ended = "Enregistrement Arrangement terminé";
  // The rows run on one rig and leave their state to the next. "0 is false" and the row after it
  // start a recording while one is already running, and they are expected to send the full chain
  // again and add a journal entry like any other start.
  const Case cases[] = {
      {"from the start by default", R"({"action":"perf_to_arr"})", from_start, R"({"recording":true})", started,
       "Depuis 1.1.1"},
      {"stop", R"({"action":"perf_stop"})", stop, R"({"stopped":true})", ended, "Retour Arrangement activé"},
      {"from here", R"({"action":"perf_to_arr","from_start":false})", from_here, R"({"recording":true})", started,
       "Position actuelle"},
      {"0 is false", R"({"action":"perf_to_arr","from_start":0})", from_here, R"({"recording":true})", started,
       "Position actuelle"},
      {"a flag in a string is the default", R"({"action":"perf_to_arr","from_start":"no"})", from_start,
       R"({"recording":true})", started, "Depuis 1.1.1"},
      {"stop again", R"({"action":"perf_stop"})", stop, R"({"stopped":true})", ended, "Retour Arrangement activé"},
  };
  std::size_t entries = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Exchange x = send_and_log(rig, c.body);
    EXPECT_EQ(x.status, 200);
    EXPECT_EQ(x.body, ok_result_text(c.result));
    EXPECT_EQ(x.sent.dump(), c.sent.dump());
    const Json journal = rig.journal();
    // Each request adds exactly one entry, so the count goes up by one a case. This is an ASSERT
    // because the next line takes the last element, which needs a list that is not empty.
    ASSERT_EQ(journal.size(), ++entries);
    const Json& entry = journal.get_array().back();
    EXPECT_EQ(entry.at("kind"), Json("rec"));
    EXPECT_EQ(entry.at("label"), Json(c.label));
    EXPECT_EQ(entry.at("detail"), Json(c.detail));
    // Derived from the expected answer, to spare the table another column. A start must leave
    // record mode and playback both on, a stop must leave both off.
    const bool recording = std::string(c.result) == R"({"recording":true})";
    const Json session = rig.live_set().at("session");
    EXPECT_EQ(session.at("record_mode"), Json(recording));
    EXPECT_EQ(session.at("is_playing"), Json(recording));
  }
}

// The steps that may fail without ending the request, and the ones that may not.
TEST(ArrangementRoute, PerformanceRecordingWhenLiveRefuses) {
  struct Case {
    const char* why;
    // The command types the scripted Live answers with an error. Everything else succeeds with
    // "{}".
    std::set<std::string> refused;
    const char* body;
    int status;
    const char* answer;
    Json sent;
    bool journaled;
  };
  // Switching the loop off and seeking are optional: their errors are passed over. Record mode is
  // not: its refusal ends the chain before start_playback, gives a 500 with Live's own message and
  // leaves the journal empty. Nothing is sent to undo the steps already taken. In the stop chain
  // every step is optional, so the request answers 200 and is journaled even when Live refuses all
  // three.
  const Case cases[] = {
      {"loop and position refused: the recording still starts", {"set_loop", "set_song_time"},
       R"({"action":"perf_to_arr"})", 200, R"({"ok":true,"result":{"recording":true}})",
       commands({{"set_loop", R"({"enabled":false})"},
                 {"set_song_time", R"({"time":0})"},
                 {"set_record_mode", R"({"enabled":true})"},
                 {"start_playback", "{}"}}),
       true},
      {"record mode refused: no playback, nothing journaled", {"set_record_mode"}, R"({"action":"perf_to_arr"})", 500,
       R"({"error":"Live is busy","ok":false})",
       commands({{"set_loop", R"({"enabled":false})"},
                 {"set_song_time", R"({"time":0})"},
                 {"set_record_mode", R"({"enabled":true})"}}),
       false},
      {"every stop step refused: each is still tried", {"stop_playback", "set_record_mode", "back_to_arranger"},
       R"({"action":"perf_stop"})", 200, R"({"ok":true,"result":{"stopped":true}})",
       commands({{"stop_playback", "{}"}, {"set_record_mode", R"({"enabled":false})"}, {"back_to_arranger", "{}"}}),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::set<std::string> refused = c.refused;
    FakePeer live(scripted_live([refused](const std::string& type, const Json&) -> std::optional<std::string> {
      if (refused.count(type)) return std::nullopt;
      return "{}";
    }));
    Bridge bridge = bridge_on(live);
    const HttpResponse r = post_to(bridge, c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body, Json::parse(c.answer).dump());
    EXPECT_EQ(sent_to(live).dump(), c.sent.dump());
    // Without a rig the journal is fetched over HTTP. The bridge is new for every case, so the
    // count is that of this one request: 1 or 0.
    EXPECT_EQ(Json::parse(bridge.get("/api/journal").body).at("entries").size(), c.journaled ? 1u : 0u);
  }
}

// Every track of the cached set armed or disarmed; the cached set is dropped afterwards.
TEST(ArrangementRoute, ArmAll) {
  ControlRig rig;
  struct Case {
    const char* why;
    const char* body;
    bool arm;
  };
  const Case cases[] = {
      {"armed by default", R"({"action":"arm_all"})", true},
      {"disarmed", R"({"action":"arm_all","enabled":false})", false},
      {"a flag in a string is the default", R"({"action":"arm_all","enabled":"off"})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const RouteStep step = rig.run(kPath, c.body);
    EXPECT_EQ(step.answer.status, 200);
    Json result = Json::object();
    result["armed"] = c.arm;
    // The demo set has five tracks, numbered 0 to 4. All of them accept the command here, so the
    // count equals the number of tracks.
    result["count"] = 5;
    EXPECT_EQ(step.body.at("result").dump(), result.dump());
    // Expects one set_track_arm for each track in ascending order and nothing before them. A
    // reading of the set sent ahead of the arming would show as an extra entry and fail the
    // comparison.
    Json sent = Json::array();
    for (int i = 0; i < 5; ++i) {
      Json params = Json::object();
      params["track_index"] = i;
      params["arm"] = c.arm;
      sent.push_back(JsonObject{{"params", params}, {"type", "set_track_arm"}});
    }
    EXPECT_EQ(step.sent.dump(), sent.dump()) << "the set was taken from the cache";
    if (step.rebuilt) {  // unknown when the machine was too slow for the cache to tell
      EXPECT_TRUE(*step.rebuilt) << "the cached set was dropped";
      EXPECT_EQ(at_path(step.state, "tracks.4.arm"), Json(c.arm)) << "the state is fresh at once";
    }
    // Arming all tracks is not announced to the other clients, neither as one message nor track by
    // track.
    EXPECT_FALSE(step.broadcast);
  }
}

// Tracks Live will not arm are not counted; a set without tracks arms none.
TEST(ArrangementRoute, ArmAllCountsWhatLiveAccepted) {
  struct Case {
    const char* why;
    const char* session;
    const char* result;
    int arm_commands;
  };
  // The first session has tracks 0, 1 and 2. All three are tried, and track 1 is refused, so 3
  // commands give a count of 2. The refusal must not end the round, or track 2 would never be
  // asked. A session without track_count is taken as having no tracks: the answer is still 200,
  // with a count of 0.
  const Case cases[] = {
      {"track 1 refuses", R"({"track_count":3})", R"({"armed":true,"count":2})", 3},
      {"no tracks", R"({})", R"({"armed":true,"count":0})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Copied into a string of its own so that the lambda can hold it by value and return it as the
    // optional string that Answer calls for.
    const std::string session = c.session;
    FakePeer live(scripted_live([session](const std::string& type, const Json& params) -> std::optional<std::string> {
      if (type == "get_session_info") return session;
      if (type == "set_track_arm" && params.at("track_index") == Json(1)) return std::nullopt;
      return "{}";
    }));
    Bridge bridge = bridge_on(live);
    const HttpResponse r = post_to(bridge, R"({"action":"arm_all"})");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, ok_result_text(c.result));
    // Only the arm commands are counted. Anything else the bridge asks this Live while it reads
    // the set is outside what this test fixes.
    int arms = 0;
    const Json sent = sent_to(live);
    for (const Json& e : sent.get_array()) arms += e.at("type") == Json("set_track_arm") ? 1 : 0;
    EXPECT_EQ(arms, c.arm_commands);
  }
}

}  // namespace
