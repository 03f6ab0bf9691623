// Clips, notes and automation against the real bridge and simulator: what reached Live, the
// answers, the broadcasts, the journal, and notes, envelopes and waveforms read back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "api/automation.h"
#include "api/clip.h"
#include "api/peaks.h"
#include "support/control_rig.h"
#include "support/fake_peer.h"

using namespace corvalink;

namespace {

using namespace testsupport;

std::string many_notes(std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += std::string(i ? "," : "") + R"({"pitch":60,"start_time":0,"duration":1,"velocity":90})";
  return s + "]";
}

// Demo set: Drums has clips in slots 0–3, Bass in 1 and 3, Keys in 1 and 3; Vocals is audio.
TEST(ClipRoute, Actions) {
  ControlRig rig;
  const char* c = "/api/clip";
  const std::string notes = R"([{"duration":1,"pitch":40,"start_time":0,"velocity":100}])";
  const std::string set_notes = R"({"action":"set_notes","track_index":1,"clip_index":1,"notes":)" + notes + "}";
  const std::string notes_sent = R"({"clip_index":1,"notes":)" + notes + R"(,"track_index":1})";
  const std::string too_many =
      R"({"action":"set_notes","track_index":1,"clip_index":1,"notes":)" + many_notes(kMaxClipNotes + 1) + "}";
  check_route_rows(rig, {
      {"launch by default", c, "{}", commands({{"fire_clip", R"({"clip_index":0,"track_index":0})"}}), 200, "sync_clip", false,
       nullptr, nullptr},
      {"stop", c, R"({"action":"stop","track_index":0,"clip_index":0})",
       commands({{"stop_clip", R"({"clip_index":0,"track_index":0})"}}), 200, "sync_clip", false, nullptr, nullptr},
      {"any other action stops", c, R"({"action":"halt","track_index":2,"clip_index":1})",
       commands({{"stop_clip", R"({"clip_index":1,"track_index":2})"}}), 200, "sync_clip", false, nullptr, nullptr},
      {"create a bar", c, R"({"action":"create","track_index":1,"clip_index":0})",
       commands({{"create_clip", R"({"clip_index":0,"length":4,"track_index":1})"}}), 200, "sync_clip", true,
       "tracks.1.clip_slots.0.length", "4"},
      {"create two bars", c, R"({"action":"create","track_index":1,"clip_index":2,"length":8})",
       commands({{"create_clip", R"({"clip_index":2,"length":8,"track_index":1})"}}), 200, "sync_clip", true,
       "tracks.1.clip_slots.2.length", "8"},
      {"rename", c, R"({"action":"rename","track_index":1,"clip_index":2,"name":"Fill"})",
       commands({{"set_clip_name", R"({"clip_index":2,"name":"Fill","track_index":1})"}}), 200, "sync_clip", true,
       "tracks.1.clip_slots.2.name", R"("Fill")"},
      {"mute without a value", c, R"({"action":"mute","track_index":1,"clip_index":2})",
       commands({{"mute_clip", R"({"clip_index":2,"track_index":1})"}}), 200, "sync_clip", true,
       "tracks.1.clip_slots.2.muted", "true"},
      {"mute with a value", c, R"({"action":"mute","track_index":1,"clip_index":2,"muted":0})",
       commands({{"mute_clip", R"({"clip_index":2,"muted":false,"track_index":1})"}}), 200, "sync_clip", true,
       "tracks.1.clip_slots.2.muted", "false"},
      {"double", c, R"({"action":"double","track_index":1,"clip_index":2})",
       commands({{"double_clip", R"({"clip_index":2,"track_index":1})"}}), 200, "sync_clip", true,
       "tracks.1.clip_slots.2.length", "16"},
      {"duplicate into the next free slot", c, R"({"action":"duplicate","track_index":0,"clip_index":3})",
       commands({{"duplicate_clip", R"({"clip_index":3,"track_index":0})"}}), 200, "sync_clip", true,
       "tracks.0.clip_slots.4.name", R"("Chorus Beat")"},
      {"paste another track's clip", c,
       R"({"action":"paste","src_track_index":0,"src_clip_index":1,"track_index":2,"clip_index":0})",
       commands({{"duplicate_clip", R"({"clip_index":1,"target_clip_index":0,"target_track_index":2,"track_index":0})"}}),
       200, "sync_clip", true, "tracks.2.clip_slots.0.name", R"("Verse Beat")"},
      {"delete", c, R"({"action":"delete","track_index":2,"clip_index":0})",
       commands({{"delete_clip", R"({"clip_index":0,"track_index":2})"}}), 200, "sync_clip", true,
       "tracks.2.clip_slots.0.has_clip", "false"},
      {"replace the notes", c, set_notes.c_str(), commands({{"set_clip_notes", notes_sent.c_str()}}), 200,
       R"({"cid":"phone","clip_index":1,"source":"session","t":"clip_notes","track_index":1})", false, nullptr, nullptr},
      {"audio properties pass through", c, R"({"action":"set_audio","track_index":4,"clip_index":1,"gain":0.5,"warp_mode":"complex"})",
       commands({{"set_session_clip_audio", R"({"clip_index":1,"gain":0.5,"track_index":4,"warp_mode":"complex"})"}}), 200,
       "sync_clip", false, nullptr, nullptr},
      {"Live refuses a clip on an audio track", c, R"({"action":"create","track_index":4,"clip_index":0})",
       commands({{"create_clip", R"({"clip_index":0,"length":4,"track_index":4})"}}), 500,
       "Clips can only be created on MIDI tracks", false, "tracks.4.clip_slots.0.has_clip", "false"},
      {"too many notes", c, too_many.c_str(), commands({}), 400, "Too many notes: at most 16384 per clip", false, nullptr, nullptr},
  });
  // Launching and stopping are journaled; a refused or other request is not.
  const Json journal = rig.journal();
  ASSERT_EQ(journal.size(), 3u) << journal.dump();
  const char* labels[] = {"▶ Clip", "■ Stop", "■ Stop"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(journal.get_array()[i].at("kind"), Json("clip"));
    EXPECT_EQ(journal.get_array()[i].at("label"), Json(labels[i]));
  }
}

Json result_of(const HttpResponse& r) {
  EXPECT_EQ(r.status, 200) << r.body;
  return Json::parse(r.body).at("result");
}

Json without(Json object, const char* key) {
  object.get_object().erase(key);
  return object;
}

// The details are Live's, untouched; audio clips gain the waveform of their file.
TEST(ClipRoute, DetailsWithWaveforms) {
  ControlRig rig;
  struct Case {
    const char* why;
    const char* target;
    const char* command;
    int track;
    int clip;
    bool peaks;
  };
  const Case cases[] = {
      {"a MIDI clip", "/api/clip/notes?track_index=0&clip_index=1", "get_clip_notes", 0, 1, false},
      {"an audio clip", "/api/clip/notes?track_index=4&clip_index=1", "get_clip_notes", 4, 1, true},
      {"another audio clip", "/api/clip/notes?track_index=4&clip_index=5", "get_clip_notes", 4, 5, true},
      {"an arrangement MIDI clip", "/api/arrangement/clip?track_index=0&clip_index=1", "get_arrangement_clip_detail", 0, 1,
       false},
      {"an arrangement audio clip", "/api/arrangement/clip?track_index=4&clip_index=0", "get_arrangement_clip_detail", 4,
       0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Json params = Json::object();
    params["track_index"] = c.track;
    params["clip_index"] = c.clip;
    const Json live = rig.sim.result(c.command, params);
    const Json r = result_of(rig.bridge.get(c.target));
    EXPECT_EQ(without(r, "peaks").dump(), live.dump());
    if (!c.peaks) {
      EXPECT_TRUE(r.at("peaks").is_null());
      continue;
    }
    ASSERT_EQ(r.at("peaks").size(), 120u);
    EXPECT_EQ(r.at("peaks").dump(), extract_audio_peaks_native(live.at("file_path").as_string(), 120).dump());
  }
  const HttpResponse bad = rig.bridge.get("/api/clip/notes?track_index=one");
  EXPECT_EQ(bad.status, 503);
  EXPECT_EQ(bad.body, R"({"error":"Invalid integer for track_index: one","ok":false})");
}

// Which answers count as audio is decided from the script's members exactly as it sends them.
TEST(ClipRoute, PeaksOnlyForAudioWithAReadableFile) {
  TempDir dir;
  const std::string wav = dir / "clip.wav";
  {
    std::string bytes = std::string("RIFF") + std::string("\x2c\0\0\0WAVEfmt \x10\0\0\0\1\0\1\0", 20) +
                        std::string("\x44\xac\0\0\x88\x58\1\0\2\0\x10\0data\x08\0\0\0", 20) +
                        std::string("\0\x40\0\x80\0\x20\0\0", 8);
    std::ofstream(wav, std::ios::binary) << bytes;
  }
  ASSERT_TRUE(extract_audio_peaks_native(wav, 120).is_array());
  struct Case {
    const char* why;
    std::string reply;
    bool peaks;
  };
  const std::string file = "\"file_path\":\"" + wav + "\"";
  const Case cases[] = {
      {"is_midi_clip false", "{\"is_midi_clip\":false," + file + "}", true},
      {"is_midi_clip 0 is not false", "{\"is_midi_clip\":0," + file + "}", false},
      {"no is_midi_clip", "{" + file + "}", false},
      {"a file that is not there", "{\"is_midi_clip\":false,\"file_path\":\"" + dir / "gone.wav" + "\"}", false},
      {"a path that is not text", "{\"is_midi_clip\":false,\"file_path\":7}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string reply = "{\"status\":\"success\",\"result\":" + c.reply + "}";
    FakePeer live([&](PeerConnection& conn, int) {
      while (conn.read_request()) conn.send(reply);
    });
    Bridge bridge(BridgeOptions{{{"ABLETON_PORT", std::to_string(live.port())}}});
    const Json r = result_of(bridge.get("/api/clip/notes"));
    EXPECT_EQ(r.at("peaks").is_array(), c.peaks) << r.dump();
    EXPECT_EQ(without(r, "peaks").dump(), Json::parse(c.reply).dump());
  }
}

TEST(ClipRoute, NotesWrittenAreReadBack) {
  ControlRig rig;
  const std::string notes = R"([{"duration":0.5,"mute":false,"pitch":64,"start_time":1,"velocity":90},)"
                            R"({"duration":1,"mute":false,"pitch":67,"start_time":2,"velocity":70}])";
  ASSERT_EQ(rig.post("/api/clip", R"({"action":"set_notes","track_index":2,"clip_index":1,"notes":)" + notes + "}").status,
            200);
  EXPECT_EQ(result_of(rig.bridge.get("/api/clip/notes?track_index=2&clip_index=1")).at("notes").dump(),
            Json::parse(notes).dump());
}

TEST(AutomationRoute, EnvelopesAndTransport) {
  ControlRig rig;
  rig.live_commands();
  ASSERT_EQ(rig.bridge.get("/api/automation").status, 200);
  EXPECT_EQ(rig.live_commands().dump(),
            commands({{"get_clip_envelope", R"({"clip_index":0,"device_index":0,"parameter_index":0,"steps":64,"target":"volume","track_index":0})"}})
                .dump());

  const char* a = "/api/automation";
  check_route_rows(rig, {
      {"a transport action sends only itself", a, R"({"action":"re_enable","track_index":3})",
       commands({{"automation_transport", R"({"action":"re_enable"})"}}), 200, nullptr, false, nullptr, nullptr},
      {"write an envelope", a, R"({"track_index":1,"clip_index":1,"values":[0,1,0.5]})",
       commands({{"set_clip_envelope",
                  R"({"clear":false,"clip_index":1,"device_index":0,"parameter_index":0,"target":"volume","track_index":1,"values":[0,1,0.5]})"}}),
       200, nullptr, false, nullptr, nullptr},
      {"Live refuses an unknown target", a, R"({"track_index":1,"clip_index":1,"target":"tempo","values":[0,1]})",
       commands({{"set_clip_envelope",
                  R"({"clear":false,"clip_index":1,"device_index":0,"parameter_index":0,"target":"tempo","track_index":1,"values":[0,1]})"}}),
       500, "Unknown automation target: tempo", false, nullptr, nullptr},
  });
  const Json envelope = result_of(rig.bridge.get("/api/automation?track_index=1&clip_index=1&steps=3"));
  EXPECT_EQ(envelope.at("values").dump(), "[0,1,0.5]") << "written, then read back";

  std::string points = "[";
  for (std::size_t i = 0; i <= kMaxEnvelopePoints; ++i) points += i ? ",0" : "0";
  rig.live_commands();
  const HttpResponse long_write = rig.post(a, R"({"track_index":1,"clip_index":1,"values":)" + points + "]}");
  EXPECT_EQ(long_write.status, 400);
  EXPECT_EQ(long_write.body, R"({"error":"Too many envelope points: at most 4096","ok":false})");
  const HttpResponse long_read = rig.bridge.get("/api/automation?steps=4097");
  EXPECT_EQ(long_read.status, 400);
  EXPECT_EQ(long_read.body, R"({"error":"Too many envelope steps: at most 4096","ok":false})");
  EXPECT_EQ(rig.live_commands().dump(), "[]");
}

}  // namespace
