// The simulator's core: the Live set, its undo history, the activity log and pending faults
// behind one lock, and the dispatcher that runs a request through the command table.
// Servers (TCP, UDP, push) call in from their own threads; tests can call it directly.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "json/json.h"
#include "sim/commands/activity.h"
#include "sim/server/faults.h"
#include "sim/set/history.h"
#include "sim/set/live_set.h"
#include "sim/server/osc.h"
#include "sim/data/sample_folder.h"

namespace corvalink::sim {

// A reply to send and how to mangle it on the wire. A null reply (with a kDrop fault) means
// the connection is closed without one.
struct Outcome {
  Json reply;
  Fault fault;
};

class Simulator {
 public:
  using Clock = std::function<double()>;  // seconds, monotonic

  // Builds the command table now, so that a broken one (a command registered twice) fails
  // here rather than on some later request.
  Simulator();

  // Replaces the set by the one described (the --set-file format); throws CommandError.
  void load(const Json& description);

  // Runs one request {"type": name, "params": {...}}; never throws.
  Outcome handle(const Json& request);
  // handle() for a command by name; the reply object ({"status", "result"|"message"}).
  Json command(const std::string& type, const Json& params = Json::object());

  // Applies a smooth-device message ("/vol", "/pan", "/send") exactly as the matching command;
  // returns whether it changed the set. Every message is logged as "osc:<address>".
  bool apply_osc(const OscMessage& message);
  void note_malformed_datagram();
  void note_connection();

  Json session_info();
  // Runs `fn` on the set and the clock's reading in one turn of the lock; `fn` must be quick
  // and must not call back into the simulator.
  void read_set(const std::function<void(const LiveSet& set, double now)>& fn);
  // Whether a test holds pushes back ("sim_push").
  bool pushes_held() const;
  // The messages a test asked to push ("sim_push_message"), emptied.
  std::vector<Json> take_queued_pushes();
  std::string set_name() const;
  int track_count() const;

  // Tests replace the clock to control time.
  void set_clock(Clock clock);

 private:
  Json run_locked(const std::string& type, const Json& params);

  mutable std::mutex mu_;  // guards everything below; never held while doing I/O
  Clock clock_;
  SampleFolder samples_;  // declared before set_: the set's audio clips point into it
  LiveSet set_;
  History history_;
  Activity activity_;
  FaultPlan faults_;
};

Json success_reply(Json result);
Json error_reply(const std::string& message);

}  // namespace corvalink::sim
