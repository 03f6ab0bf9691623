// What the simulator has received, for tests: the ordered log of commands and OSC messages
// ("sim_log") and counters by type ("sim_stats").
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "json/json.h"

namespace corvalink::sim {

// The log keeps the newest entries only, so that a long benchmark cannot exhaust memory.
inline constexpr std::size_t kMaxLogEntries = 100000;

class Activity {
 public:
  // `at` is when it arrived, in the simulator's clock (steady seconds).
  void record_command(const std::string& type, const Json& params, double at);
  // An OSC message, logged as {"type":"osc:<address>","params":{"args":[...]}}.
  void record_osc(const std::string& address, Json args, double at);
  void count_datagram(bool decoded, bool applied);
  void count_connection() { ++connections_; }

  // [{"type","params"}, ...] oldest first; with `times`, each entry also has "ts", its arrival
  // in steady seconds (to set against a driver's own monotonic clock when measuring latency).
  Json log_json(bool times = false) const;
  void clear_log() { log_.clear(); }
  Json stats_json() const;

 private:
  struct Entry {
    std::string type;
    Json params;
    double at;
  };
  void append(Entry entry);
  std::deque<Entry> log_;
  std::uint64_t dropped_ = 0;
  std::map<std::string, std::uint64_t> commands_;
  std::uint64_t total_commands_ = 0;
  std::uint64_t datagrams_ = 0;
  std::uint64_t malformed_datagrams_ = 0;
  std::uint64_t applied_datagrams_ = 0;
  std::uint64_t connections_ = 0;
};

}  // namespace corvalink::sim
