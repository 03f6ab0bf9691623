// Log and counters of received commands and datagrams.
#include "sim/commands/activity.h"

namespace corvalink::sim {

namespace {

// Turns what the simulator receives into a capped log and running counters, and renders both as
// JSON. Commands and OSC messages reach the log through append; datagrams and connections are only
// counted. Dropping or clearing log entries leaves the command counters alone, so the totals can
// exceed the length of the log.
Json count(std::uint64_t n) { return Json(static_cast<long long>(n)); }

}  // namespace

void Activity::append(Entry entry) {
  log_.push_back(std::move(entry));
  // Entries arrive one at a time, so removing one restores the cap: the 100001st entry pushes out
  // the oldest and raises dropped_ by one.
  if (log_.size() > kMaxLogEntries) {
    log_.pop_front();
    ++dropped_;
  }
}

void Activity::record_command(const std::string& type, const Json& params, double at) {
  ++commands_[type];
  ++total_commands_;
  append({type, params, at});
}

void Activity::record_osc(const std::string& address, Json args, double at) {
  append({"osc:" + address, JsonObject{{"args", std::move(args)}}, at});
}

void Activity::count_datagram(bool decoded, bool applied) {
  ++datagrams_;
  if (!decoded) ++malformed_datagrams_;
  if (applied) ++applied_datagrams_;
}

Json Activity::log_json(bool times) const {
  Json out = Json::array();
  for (const Entry& e : log_) {
    Json entry = JsonObject{{"type", e.type}, {"params", e.params}};
    if (times) entry["ts"] = e.at;
    out.push_back(std::move(entry));
  }
  return out;
}

Json Activity::stats_json() const {
  Json by_type = Json::object();
  for (const auto& [type, n] : commands_) by_type[type] = count(n);
  return JsonObject{{"commands", by_type},
                    {"total_commands", count(total_commands_)},
                    {"udp_datagrams", count(datagrams_)},
                    {"udp_malformed", count(malformed_datagrams_)},
                    {"udp_applied", count(applied_datagrams_)},
                    {"connections", count(connections_)},
                    {"log_dropped", count(dropped_)}};
}

}  // namespace corvalink::sim
