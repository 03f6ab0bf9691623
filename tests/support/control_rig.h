// The bridge on the simulator as the control-route tests drive it: requests sent as a phone
// with a client id, a second WebSocket client that watches the broadcasts, the Live commands
// the simulator received, and whether a request made the bridge rebuild its cached set.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "support/bridge.h"
#include "support/sim.h"
#include "support/ws_client.h"

namespace testsupport {

inline constexpr const char* kPhoneId = "phone";

// What one request did, seen from outside.
struct RouteStep {
  HttpResponse answer;
  Json body;                       // the answer parsed (null when it is not JSON)
  Json sent;                       // the Live commands it caused: [{"type","params"}...]
  std::optional<Json> broadcast;   // the route broadcast the watcher saw, if any
  std::optional<bool> rebuilt;     // whether the next state read rebuilt the set; nullopt when
                                   // too much time passed for the cache to tell
  Json state;                      // /api/state "data" right after the request: fresh only when
                                   // the request dropped the cached set
  Json live;                       // the set as the simulator holds it: see ControlRig::live_set
};

class ControlRig {
 public:
  explicit ControlRig(std::map<std::string, std::string> extra_env = {});

  HttpResponse post(const std::string& path, const std::string& body, const std::string& cid = kPhoneId);
  // Reads the state (so the set is cached), sends the request, and gathers everything it did.
  RouteStep run(const std::string& path, const std::string& body);

  // Live commands received since the last call (state reads empty the log too); the telemetry's session polls are left out
  // unless `with_polls`.
  Json live_commands(bool with_polls = false);
  // The next route broadcast ("sync_...", "clip_notes", "jam" or "err") the watcher receives
  // within `timeout`.
  std::optional<Json> next_broadcast(std::chrono::milliseconds timeout);
  // /api/state's data; notes when the read made the bridge build the set anew.
  Json state(const std::string& query = "");
  // The set as the simulator holds it, shaped like /api/state's data where the members agree:
  // {"session": session info, "tracks": [track info...]}.
  Json live_set();
  Json journal();

  SimProcess sim;
  Bridge bridge;
  WsTestClient watcher;

 private:
  std::chrono::steady_clock::time_point built_at_{};  // when a state read last built the set
};

// One request of a table and what it must do.
struct RouteCase {
  const char* why;
  const char* path;
  const char* body;
  Json sent;  // the Live commands, see commands()
  int status;
  // The error text when refused, else the broadcast (nullptr: none): as compact JSON, or the
  // type alone ("sync_clip") for the report of a command Live carried out, which must then carry
  // the request's action (or what it defaulted to), the addressed indices as Live was sent
  // them, and Live's answer as the answer's "result".
  const char* error_or_broadcast;
  bool rebuilt;                    // whether it drops the cached set
  const char* live_path;           // in the simulator's set afterwards (nullptr: not checked)
  const char* live_value;          // as compact JSON
};

// Runs the rows in order on one rig and checks each: answer, commands, broadcast (none on
// refusal), cache, and the set afterwards; where /api/state has the member and the cache was
// dropped, it must show the change at once.
void check_route_rows(ControlRig& rig, const std::vector<RouteCase>& cases);

// {"type": type, "params": params} entries as the simulator logs them, from compact text.
Json commands(std::initializer_list<std::pair<const char*, const char*>> list);

// The member at a dotted path ("session.tempo", "tracks.2.volume"); null when absent.
Json at_path(const Json& value, const std::string& path);

}  // namespace testsupport
