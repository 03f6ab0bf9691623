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
  void record_command(const std::string& type, const Json& params);
  // An OSC message, logged as {"type":"osc:<address>","params":{"args":[...]}}.
  void record_osc(const std::string& address, Json args);
  void count_datagram(bool decoded, bool applied);
  void count_connection() { ++connections_; }

  // [{"type","params"}, ...] oldest first.
  Json log_json() const;
  void clear_log() { log_.clear(); }
  Json stats_json() const;

 private:
  struct Entry {
    std::string type;
    Json params;
  };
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
