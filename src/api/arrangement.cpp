// GET and POST /api/arrangement: the Arrangement view's single-command actions (most announced to
// the other clients once Live has done them) and the dispatch to the chained helpers.
#include "api/arrangement.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "api/arrangement_composite.h"
#include "api/clip.h"
#include "api/fields.h"
#include "live/live_protocol.h"
#include "live/live_ranges.h"

namespace corvalink {

namespace {

constexpr std::string_view kUnknownAction = "Unknown arrangement action";
constexpr const char* kDefaultCueAction = "next";
constexpr int kDefaultCopyBars = 16;

// Live's arrangement clip commands take the client's members as written, indices included.
Json body_without_action(const Json& body) {
  Json params = Json::object();
  copy_members_but_action(body, params);
  return params;
}

// A clip write with its length, when it names one, within the song's reach.
Json clip_length_params(const Json& body) {
  Json params = body_without_action(body);
  if (is_numeric(body.at("length"))) {
    params[live_key::kLength] = song_length(lenient_number(body.at("length")));
  }
  return params;
}

Json seek_params(const Json& body) {
  Json p = Json::object();
  p[live_key::kTime] = song_position(lenient_number(body.at("time"), 0.0));
  return p;
}

// Only the members the client sent: the loop keeps its other settings.
Json loop_params(const Json& body) {
  Json p = Json::object();
  if (has_member(body, "enabled")) p[live_key::kEnabled] = body.at("enabled").as_bool(false);
  if (has_member(body, "start")) p[live_key::kStart] = song_position(lenient_number(body.at("start"), 0.0));
  if (has_member(body, "length")) p[live_key::kLength] = song_length(lenient_number(body.at("length"), 0.0));
  return p;
}

Json switch_params(const Json& body) {
  Json p = Json::object();
  p[live_key::kEnabled] = body.at("enabled").as_bool(false);
  return p;
}

// The cue action passes through as the client wrote it; the script decides what it accepts.
Json cue_params(const Json& body) {
  Json p = Json::object();
  p[live_key::kAction] = text_field(body, "cue_action", kDefaultCueAction);
  if (has_member(body, "index")) p[live_key::kIndex] = lenient_int(body.at("index"), 0);
  if (has_member(body, "name")) p[live_key::kName] = text_field(body, "name");
  if (has_member(body, "time")) p[live_key::kTime] = song_position(lenient_number(body.at("time"), 0.0));
  if (has_member(body, "new_time")) p[live_key::kNewTime] = song_position(lenient_number(body.at("new_time"), 0.0));
  return p;
}

// Without a track, every track goes back to the arrangement.
Json back_to_arranger_params(const Json& body) {
  Json p = Json::object();
  if (has_member(body, "track_index")) p[live_key::kTrackIndex] = lenient_int(body.at("track_index"), 0);
  return p;
}

Json select_track_params(const Json& body) {
  Json p = Json::object();
  p[live_key::kTrackIndex] = lenient_int(body.at("track_index"), 0);
  return p;
}

// Without a start the scene lands at the song position; without a track, on every track.
Json copy_scene_params(const Json& body) {
  Json p = Json::object();
  p[live_key::kSceneIndex] = lenient_int(body.at("scene_index"), 0);
  if (has_member(body, "start_time")) p[live_key::kStartTime] = song_position(lenient_number(body.at("start_time"), 0.0));
  p[live_key::kBars] = std::clamp(lenient_int(body.at("bars"), kDefaultCopyBars), 1, kLiveMaxCopyBars);
  if (is_numeric(body.at("track_index"))) p[live_key::kTrackIndex] = lenient_int(body.at("track_index"), 0);
  return p;
}

// Broadcast members beyond "t" and "cid", taken from what Live was sent.
void announce_time(Json& msg, const Request&, const Json& params) { msg["time"] = params.at(live_key::kTime); }

void announce_loop(Json& msg, const Request&, const Json& params) {
  if (has_member(params, live_key::kEnabled)) msg["loop"] = params.at(live_key::kEnabled);
  if (has_member(params, live_key::kStart)) msg["loop_start"] = params.at(live_key::kStart);
  if (has_member(params, live_key::kLength)) msg["loop_length"] = params.at(live_key::kLength);
}

void announce_action(Json& msg, const Request& req, const Json&) { msg["action"] = text_field(req.body, "action"); }

void announce_metronome(Json& msg, const Request& req, const Json& params) {
  announce_action(msg, req, params);
  msg["metronome"] = params.at(live_key::kEnabled);
}

void announce_record_mode(Json& msg, const Request& req, const Json& params) {
  announce_action(msg, req, params);
  msg["record_mode"] = params.at(live_key::kEnabled);
}

void announce_notes(Json& msg, const Request& req, const Json&) {
  msg["source"] = "arrangement";
  msg["track_index"] = lenient_int(req.body.at("track_index"), 0);
  msg["clip_index"] = lenient_int(req.body.at("clip_index"), 0);
}

struct SingleAction {
  std::string_view action;
  const char* command;
  Json (*params)(const Json& body);
  const char* sync_type;  // nullptr: nothing is broadcast
  void (*announce)(Json& msg, const Request& req, const Json& params);
  bool drops_cache;       // the cached set shows the loop
};

constexpr SingleAction kSingleActions[] = {
    {"seek", live_cmd::kSetSongTime, seek_params, "sync_seek", announce_time, false},
    {"loop", live_cmd::kSetLoop, loop_params, "sync_loop", announce_loop, true},
    {"metronome", live_cmd::kSetMetronome, switch_params, "sync_arr", announce_metronome, false},
    {"record", live_cmd::kSetRecordMode, switch_params, "sync_arr", announce_record_mode, false},
    {"cue", live_cmd::kJumpToCue, cue_params, "sync_arr", announce_action, false},
    {"back_to_arranger", live_cmd::kBackToArranger, back_to_arranger_params, "sync_arr", announce_action, false},
    {"select_track", live_cmd::kSelectTrack, select_track_params, nullptr, nullptr, false},
    {"copy_scene", live_cmd::kCopySceneToArrangement, copy_scene_params, nullptr, nullptr, false},
    {"move_clip", live_cmd::kMoveArrangementClip, body_without_action, "sync_arr", announce_action, false},
    {"duplicate_clip", live_cmd::kDuplicateArrangementClip, body_without_action, "sync_arr", announce_action, false},
    {"delete_clip", live_cmd::kDeleteArrangementClip, body_without_action, "sync_arr", announce_action, false},
    {"mute_clip", live_cmd::kMuteArrangementClip, body_without_action, "sync_arr", announce_action, false},
    {"create_clip", live_cmd::kCreateArrangementClip, clip_length_params, "sync_arr", announce_action, false},
    {"resize_clip", live_cmd::kResizeArrangementClip, clip_length_params, "sync_arr", announce_action, false},
    {"set_clip_notes", live_cmd::kSetArrangementClipNotes, body_without_action, "clip_notes", announce_notes, false},
    {"set_clip_audio", live_cmd::kSetArrangementClipAudio, body_without_action, "sync_arr", announce_action, false},
};

struct ChainedAction {
  std::string_view action;
  Reply (*run)(const ControlServices& services, const Json& body);
};

constexpr ChainedAction kChainedActions[] = {
    {"loop_between_cues", loop_between_cues}, {"preroll_cue", preroll_cue},
    {"fixed_rec", fixed_rec},                 {"create_structure", create_structure},
    {"perf_to_arr", perf_to_arr},             {"perf_stop", perf_stop},
    {"arm_all", arm_all},
};

// The notes an arrangement clip write carries: an array, or an object holding one under "notes".
std::size_t note_count(const Json& notes) {
  if (notes.is_array()) return notes.size();
  const Json& inner = notes.at("notes");
  return inner.is_array() ? inner.size() : 0;
}

Reply run_single(const ControlServices& s, const SingleAction& a, const Request& req) {
  const Json params = a.params(req.body);
  Json result = s.live.cmd(a.command, params);
  if (a.drops_cache) s.snapshot.invalidate_cache();
  if (a.sync_type) {
    Json sync = sync_message(a.sync_type, req);
    a.announce(sync, req, params);
    s.hub.broadcast(sync);
  }
  return ok_result(std::move(result));
}

}  // namespace

Reply get_arrangement(const ControlServices& services, const Request&) {
  Json body = Json::object();
  body["ok"] = true;
  body["data"] = services.live.cmd(live_cmd::kGetArrangementInfo, Json::object());
  body["needs_live_restart"] = false;  // nothing this route sends needs Live restarted
  return {200, std::move(body)};
}

Reply post_arrangement(const ControlServices& services, Request& req) {
  const std::string action = text_field(req.body, "action");
  // Held to the same bound as a session clip's notes, before Live hears of it.
  if (action == "set_clip_notes" && note_count(req.body.at("notes")) > kMaxClipNotes) {
    return error_reply(400, "Too many notes: at most " + std::to_string(kMaxClipNotes) + " per clip");
  }
  for (const SingleAction& a : kSingleActions) {
    if (a.action == action) return run_single(services, a, req);
  }
  for (const ChainedAction& c : kChainedActions) {
    if (c.action == action) return c.run(services, req.body);
  }
  return error_reply(400, kUnknownAction);
}

}  // namespace corvalink
