// Transport and scene actions. Live failures are thrown and answered by the POST pipeline: 500, or
// 504 when Live did not answer in time.
#include "api/transport.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "api/fields.h"
#include "api/keystrokes.h"
#include "api/no_answer.h"
#include "live/live_protocol.h"
#include "live/live_ranges.h"

namespace corvalink {

namespace {

constexpr double kDefaultTempo = 120.0;
constexpr double kDefaultNudge = 2.0;
// How long a nudge lasts before the base tempo comes back.
constexpr std::chrono::milliseconds kNudgeRestoreDelay{280};

constexpr std::string_view kUnknownAction = "Unknown transport action";
constexpr const char* kTempoUnreadable = "Impossible de lire le tempo actuel de Live";

// Every tempo this route sends stays within what Live accepts.
double clamp_tempo(double bpm) { return live_tempo(bpm); }

Json tempo_params(double bpm) {
  Json p = Json::object();
  p[live_key::kTempo] = bpm;
  return p;
}

Reply set_tempo(const ControlServices& s, const Request& req) {
  const double bpm = clamp_tempo(lenient_number(req.body.at("tempo"), kDefaultTempo));
  Json result = s.live.cmd(live_cmd::kSetTempo, tempo_params(bpm));
  Json sync = sync_message("sync_tempo", req);
  sync["tempo"] = bpm;
  s.hub.broadcast(sync);
  return ok_result(std::move(result));
}

// The tempo a nudge returns to: the client's, kept within Live's range, else the one Live
// reports.
double nudge_base(const ControlServices& s, const Json& body) {
  const Json& given = body.at("base_tempo");
  if (is_numeric(given)) return clamp_tempo(lenient_number(given, kDefaultTempo));
  const Json info = s.live.cmd(live_cmd::kGetSessionInfo, Json::object());
  if (!has_member(info, live_key::kTempo)) throw std::runtime_error(kTempoUnreadable);
  return info.at(live_key::kTempo).as_number(0.0);
}

// A short tempo change that undoes itself: the restore runs later on the timer thread and
// reports a failure to every client, since the request has long been answered by then. Its
// place in the queue is taken first: a nudge that could not come back is not made.
Reply nudge_tempo(const ControlServices& s, const Request& req) {
  std::optional<DelayedTasks::Slot> restore_slot = s.tasks.reserve();
  if (!restore_slot) return error_reply(503, kTooManyDelayedJobs);
  const double delta = lenient_number(req.body.at("delta"), kDefaultNudge);
  const double base = nudge_base(s, req.body);
  Json result = s.live.cmd(live_cmd::kSetTempo, tempo_params(clamp_tempo(base + delta)));
  LiveClient& live = s.live;
  WsHub& hub = s.hub;
  restore_slot->run_after(kNudgeRestoreDelay, [&live, &hub, base] {
    Json err = Json::object();
    err["t"] = "err";
    err["action"] = "nudge_restore";
    err["expected_tempo"] = base;
    try {
      live.cmd(live_cmd::kSetTempo, tempo_params(base));
      return;
    } catch (const LiveNoAnswer&) {
      mark_no_answer(err);
    } catch (const std::exception& e) {
      err["message"] = e.what();
    }
    hub.broadcast(err);
  });
  return ok_result(std::move(result));
}

struct Shortcut {
  std::string_view action;
  KeyChord chord;
  std::string_view journal_label;
};

// Between bringing Live to the front and typing its save shortcuts.
constexpr std::chrono::milliseconds kShortcutDelay{150};

constexpr Shortcut kShortcuts[] = {
    {"save", {'s', NamedKey::kNone, kKeyCommand}, "Set Live sauvegardé (⌘S)"},
    {"save_as", {'s', NamedKey::kNone, kKeyCommand | kKeyShift}, "Sauvegarder sous… (⌘⇧S)"},
    {"new_set", {'n', NamedKey::kNone, kKeyCommand}, "Nouveau Set (⌘N)"},
};

const Shortcut* find_shortcut(std::string_view action) {
  for (const Shortcut& s : kShortcuts) {
    if (s.action == action) return &s;
  }
  return nullptr;
}

// The keystroke is sent; whether Live then saved is not ours to know.
Reply run_shortcut(const ControlServices& s, const Shortcut& shortcut) {
  if (auto refused = run_keystrokes(live_shortcut_line(shortcut.chord, kShortcutDelay), shortcut.chord, kShortcutDelay)) {
    return std::move(*refused);
  }
  s.journal.log_journal("save", std::string(shortcut.journal_label), "");
  Json result = Json::object();
  result["saved"] = true;
  result["action"] = shortcut.action;
  return ok_result(std::move(result));
}

// Actions that are one Live command without parameters.
struct PlainCommand {
  std::string_view action;
  const char* command;
};

constexpr PlainCommand kPlainCommands[] = {
    {"play", live_cmd::kStartPlayback}, {"stop", live_cmd::kStopPlayback},
    {"capture", live_cmd::kCaptureMidi}, {"capture_midi", live_cmd::kCaptureMidi},
    {"undo", live_cmd::kUndo},           {"redo", live_cmd::kRedo},
};

}  // namespace

Reply post_transport(const ControlServices& services, Request& req) {
  const std::string action = text_field(req.body, "action");
  for (const PlainCommand& c : kPlainCommands) {
    if (c.action != action) continue;
    Json result = services.live.cmd(c.command, Json::object());
    broadcast_done(services.hub, "sync_transport", req, action, Json::object(), result);
    return ok_result(std::move(result));
  }
  if (action == "tempo") return set_tempo(services, req);
  if (action == "nudge") return nudge_tempo(services, req);
  if (const Shortcut* shortcut = find_shortcut(action)) return run_shortcut(services, *shortcut);
  return error_reply(400, kUnknownAction);
}

Reply post_scene(const ControlServices& services, Request& req) {
  const Json& b = req.body;
  const std::string action = text_field(b, "action", "fire");
  Json params = Json::object();
  params[live_key::kAction] = action;
  params[live_key::kSceneIndex] = lenient_int(b.at("scene_index"), 0);
  if (has_member(b, "name")) params[live_key::kName] = text_field(b, "name");
  Json result = services.live.cmd(live_cmd::kSceneAction, params);
  // Launching changes no structure; every other scene operation may.
  if (action != "fire") services.snapshot.invalidate_cache();
  Json address = Json::object();
  address[live_key::kSceneIndex] = params.at(live_key::kSceneIndex);
  broadcast_done(services.hub, "sync_scene", req, action, address, result);
  return ok_result(std::move(result));
}

}  // namespace corvalink
