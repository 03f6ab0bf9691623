// Request dispatch: validation of the request shape, logging, faults, undo steps, and the
// mapping of smooth-device messages onto the mixer commands.
#include "sim/commands/simulator.h"

#include <chrono>
#include <optional>

#include "sim/commands/command_error.h"
#include "sim/commands/command_table.h"
#include "sim/set/set_loader.h"
#include "sim/set/views.h"

namespace corvalink::sim {

namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The command a smooth-device message stands for, with its params; nullopt when the address
// or argument count is not one the device understands.
std::optional<std::pair<std::string, Json>> osc_command(const OscMessage& m) {
  auto num = [&](std::size_t i) { return m.args[i].json(); };
  if (m.address == "/vol" && m.args.size() == 2) {
    return std::make_pair(std::string(live_cmd::kSetTrackVolume), Json(JsonObject{{"track_index", num(0)}, {"volume", num(1)}}));
  }
  if (m.address == "/pan" && m.args.size() == 2) {
    return std::make_pair(std::string(live_cmd::kSetTrackPan), Json(JsonObject{{"track_index", num(0)}, {"pan", num(1)}}));
  }
  if (m.address == "/send" && m.args.size() == 3) {
    return std::make_pair(std::string(live_cmd::kSetTrackSend),
                          Json(JsonObject{{"track_index", num(0)}, {"send_index", num(1)}, {"value", num(2)}}));
  }
  return std::nullopt;
}

}  // namespace

Json success_reply(Json result) { return JsonObject{{"status", "success"}, {"result", std::move(result)}}; }

Json error_reply(const std::string& message) { return JsonObject{{"status", "error"}, {"message", message}}; }

Simulator::Simulator() : clock_(steady_seconds) { command_table(); }

void Simulator::load(const Json& description) {
  std::lock_guard<std::mutex> lock(mu_);
  set_ = load_set(description, samples_);
  history_.clear();
}

Outcome Simulator::handle(const Json& request) {
  if (!request.is_object()) return {error_reply("Request must be a JSON object"), {}};
  const Json& type_value = request.at("type");
  if (!type_value.is_string() || type_value.as_string().empty()) return {error_reply("Request has no command type"), {}};
  const std::string& type = type_value.as_string();
  const Json params = request.at("params").is_object() ? request.at("params") : Json::object();

  std::lock_guard<std::mutex> lock(mu_);
  const CommandTable& table = command_table();
  auto it = table.find(type);
  Fault fault;
  if (it == table.end() || it->second.kind != Kind::kControl) {
    activity_.record_command(type, params, clock_());
    fault = faults_.take(type);
  }
  if (fault.mode == FaultMode::kError) return {error_reply(fault.message), {}};
  if (fault.mode == FaultMode::kDrop) return {Json(), fault};
  if (it == table.end()) return {error_reply("Unknown command: " + type), fault};
  try {
    return {success_reply(run_locked(type, params)), fault};
  } catch (const std::exception& e) {
    return {error_reply(e.what()), fault};
  }
}

Json Simulator::run_locked(const std::string& type, const Json& params) {
  const CommandEntry& entry = command_table().find(type)->second;
  CommandContext ctx{set_, clock_(), history_, activity_, faults_, samples_};
  const Params p(params);
  if (entry.kind == Kind::kRead || entry.kind == Kind::kControl) return entry.run(ctx, p);

  // Continuing a control move needs no snapshot: move handlers check before they change.
  const std::string key = entry.kind == Kind::kMove ? move_key(type, params) : "";
  const bool merging = history_.continues(key, ctx.now);
  std::optional<LiveSet> before;
  if (!merging) before = set_;
  Json result;
  try {
    result = entry.run(ctx, p);
  } catch (...) {
    if (before) set_ = std::move(*before);
    throw;
  }
  if (ctx.undoable && before) history_.record(std::move(*before), key, ctx.now);
  if (ctx.undoable && merging) history_.extend(ctx.now);
  return result;
}

Json Simulator::command(const std::string& type, const Json& params) {
  Outcome o = handle(JsonObject{{"type", type}, {"params", params}});
  return o.reply;
}

bool Simulator::apply_osc(const OscMessage& m) {
  Json args = Json::array();
  for (const OscArg& a : m.args) args.push_back(a.json());
  std::lock_guard<std::mutex> lock(mu_);
  activity_.record_osc(m.address, std::move(args), clock_());
  auto cmd = osc_command(m);
  bool applied = false;
  if (cmd) {
    try {
      run_locked(cmd->first, cmd->second);
      applied = true;
    } catch (const std::exception&) {
      // The device ignores moves it cannot apply (a track that does not exist, say).
    }
  }
  activity_.count_datagram(true, applied);
  return applied;
}

void Simulator::note_malformed_datagram() {
  std::lock_guard<std::mutex> lock(mu_);
  activity_.count_datagram(false, false);
}

void Simulator::note_connection() {
  std::lock_guard<std::mutex> lock(mu_);
  activity_.count_connection();
}

Json Simulator::session_info() {
  std::lock_guard<std::mutex> lock(mu_);
  return corvalink::sim::session_info(set_, clock_(), history_.state());
}

void Simulator::read_set(const std::function<void(const LiveSet& set, double now)>& fn) {
  std::lock_guard<std::mutex> lock(mu_);
  fn(set_, clock_());
}

bool Simulator::pushes_held() const {
  std::lock_guard<std::mutex> lock(mu_);
  return faults_.pushes_held();
}

std::vector<Json> Simulator::take_queued_pushes() {
  std::lock_guard<std::mutex> lock(mu_);
  return faults_.take_queued_pushes();
}

std::string Simulator::set_name() const {
  std::lock_guard<std::mutex> lock(mu_);
  return set_.name;
}

int Simulator::track_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(set_.tracks.size());
}

void Simulator::set_clock(Clock clock) {
  std::lock_guard<std::mutex> lock(mu_);
  clock_ = std::move(clock);
}

}  // namespace corvalink::sim
