// Clip actions: one Live command each. Launching and stopping are journaled; replaced notes are
// announced with "clip_notes"; edits that change what the set holds drop the cached set.
#include "api/clip.h"

#include <string>
#include <string_view>

#include "api/fields.h"
#include "api/peaks.h"
#include "live/live_protocol.h"
#include "live/live_ranges.h"

namespace corvalink {

namespace {

constexpr double kDefaultClipLength = 4.0;  // beats: one bar of 4/4

Json clip_params(int track, int clip) {
  Json p = Json::object();
  p[live_key::kTrackIndex] = track;
  p[live_key::kClipIndex] = clip;
  return p;
}

Json clip_params(const Json& body) {
  return clip_params(lenient_int(body.at("track_index"), 0), lenient_int(body.at("clip_index"), 0));
}

// The notes a body would write: an array of notes, or an object holding one under "notes".
std::size_t note_count(const Json& notes) {
  if (notes.is_array()) return notes.size();
  const Json& inner = notes.at("notes");
  return inner.is_array() ? inner.size() : 0;
}

// Edits whose params are the clip's address plus at most one member of the body.
struct ClipEdit {
  std::string_view action;
  const char* command;
};

constexpr ClipEdit kStructuralEdits[] = {
    {"create", live_cmd::kCreateClip},  {"delete", live_cmd::kDeleteClip}, {"rename", live_cmd::kSetClipName},
    {"mute", live_cmd::kMuteClip},      {"double", live_cmd::kDoubleClip}, {"duplicate", live_cmd::kDuplicateClip},
};

void add_edit_members(std::string_view action, const Json& body, Json& params) {
  if (action == "create") params[live_key::kLength] = song_length(lenient_number(body.at("length"), kDefaultClipLength));
  if (action == "rename") params[live_key::kName] = text_field(body, "name");
  if (action == "mute" && has_member(body, "muted")) params[live_key::kMuted] = body.at("muted").as_bool(false);
}

Reply set_notes(const ControlServices& s, const Request& req) {
  const Json& notes = req.body.at("notes");
  if (note_count(notes) > kMaxClipNotes) {
    return error_reply(400, "Too many notes: at most " + std::to_string(kMaxClipNotes) + " per clip");
  }
  Json params = clip_params(req.body);
  params[live_key::kNotes] = notes;
  Json result = s.live.cmd(live_cmd::kSetClipNotes, params);
  Json sync = sync_message("clip_notes", req);
  sync["source"] = "session";
  sync["track_index"] = params.at(live_key::kTrackIndex);
  sync["clip_index"] = params.at(live_key::kClipIndex);
  s.hub.broadcast(sync);
  return ok_result(std::move(result));
}

// Audio-clip properties pass through as the client wrote them, its indices included.
Reply set_audio(const ControlServices& s, const Json& body) {
  Json params = clip_params(body);
  copy_members_but_action(body, params);
  return ok_result(s.live.cmd(live_cmd::kSetSessionClipAudio, params));
}

// A copy of the source clip into the body's slot.
Reply paste(const ControlServices& s, const Json& body) {
  Json params = clip_params(lenient_int(body.at("src_track_index"), 0), lenient_int(body.at("src_clip_index"), 0));
  params[live_key::kTargetTrackIndex] = lenient_int(body.at("track_index"), 0);
  params[live_key::kTargetClipIndex] = lenient_int(body.at("clip_index"), 0);
  Json result = s.live.cmd(live_cmd::kDuplicateClip, params);
  s.snapshot.invalidate_cache();
  return ok_result(std::move(result));
}

// Launching is the default; any action this route does not know stops the clip.
Reply launch_or_stop(const ControlServices& s, bool launch, const Json& body) {
  Json result = s.live.cmd(launch ? live_cmd::kFireClip : live_cmd::kStopClip, clip_params(body));
  s.journal.log_journal("clip", launch ? "▶ Clip" : "■ Stop", "");
  return ok_result(std::move(result));
}

// Adds "peaks" to a clip's details when its sample file can be read.
void attach_peaks(Json& details, bool is_audio) {
  const Json& path = details.at("file_path");
  if (!is_audio || !path.is_string()) return;
  Json peaks = extract_audio_peaks_native(path.as_string(), kClipPeakCount);
  if (peaks.is_array()) details["peaks"] = std::move(peaks);
}

Json query_clip_params(const Request& req) {
  return clip_params(query_int(req, "track_index"), query_int(req, "clip_index"));
}

// The action as it will be carried out: any action the route does not know stops the clip.
std::string_view carried_out(const std::string& action) {
  for (const ClipEdit& e : kStructuralEdits) {
    if (e.action == action) return e.action;
  }
  for (std::string_view known : {"set_notes", "set_audio", "paste", "fire"}) {
    if (known == action) return known;
  }
  return "stop";
}

// Runs an action as carried_out names it.
Reply clip_action(const ControlServices& services, Request& req, std::string_view action) {
  const Json& b = req.body;
  for (const ClipEdit& e : kStructuralEdits) {
    if (e.action != action) continue;
    Json params = clip_params(b);
    add_edit_members(e.action, b, params);
    Json result = services.live.cmd(e.command, params);
    services.snapshot.invalidate_cache();
    return ok_result(std::move(result));
  }
  if (action == "set_notes") return set_notes(services, req);
  if (action == "set_audio") return set_audio(services, b);
  if (action == "paste") return paste(services, b);
  return launch_or_stop(services, action == "fire", b);
}

}  // namespace

// Every action but set_notes, which has its own broadcast, is reported to the other clients.
Reply post_clip(const ControlServices& services, Request& req) {
  const std::string_view done = carried_out(text_field(req.body, "action", "fire"));
  Reply reply = clip_action(services, req, done);
  if (reply.status == 200 && done != "set_notes") {
    broadcast_done(services.hub, "sync_clip", req, done, clip_params(req.body), reply.body.at("result"));
  }
  return reply;
}

Reply get_clip_notes(const ControlServices& services, const Request& req) {
  Json r = services.live.cmd(live_cmd::kGetClipNotes, query_clip_params(req));
  // Only an explicit false marks an audio clip here: the script's MIDI answers may omit it.
  const Json& midi = r.at("is_midi_clip");
  attach_peaks(r, midi.is_bool() && !midi.get_bool());
  return ok_result(std::move(r));
}

Reply get_arrangement_clip(const ControlServices& services, const Request& req) {
  Json r = services.live.cmd(live_cmd::kGetArrangementClipDetail, query_clip_params(req));
  attach_peaks(r, r.at("is_audio_clip").as_bool(false));
  return ok_result(std::move(r));
}

}  // namespace corvalink
