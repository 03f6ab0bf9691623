// Faults a test can ask for ("sim_fault"): how the next replies are mangled on the wire;
// ("sim_push") pushes held back, as from a Live that has stopped; and ("sim_push_message") a
// message of the test's own, sent as Live would send it.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "json/json.h"
#include "sim/commands/params.h"

namespace corvalink::sim {

// Bounds on what a test may ask for, so that a typo cannot wedge a run.
inline constexpr int kMaxFaultDelayMs = 60000;
inline constexpr int kMaxFaultPieces = 1000;
inline constexpr int kMaxFaultGapMs = 10000;
inline constexpr std::size_t kMaxOversizedBytes = 64u << 20;
inline constexpr int kMaxFaultCount = 100000;

enum class FaultMode {
  kNone,
  kSlow,             // wait delay_ms, then reply normally
  kError,            // the command is not run; an error reply with `message`
  kSplit,            // the reply goes out in `pieces` writes, gap_ms apart
  kOversized,        // the reply is padded to at least `bytes` bytes (still valid JSON)
  kNeverComplete,    // half the reply, then silence with the connection held open
  kTrailingGarbage,  // the reply followed by bytes that are not whitespace
  kDrop,             // the command is not run; the connection is closed without a reply
};

struct Fault {
  FaultMode mode = FaultMode::kNone;
  int delay_ms = 0;
  std::string message = "Simulated failure";
  int pieces = 2;
  int gap_ms = 20;
  std::size_t bytes = 1u << 20;
  // When set, only commands of this type get the fault or count towards "after": a test can
  // catch, say, the first deletion of a request without counting the reads around it (the
  // bridge's session polls arrive at any time).
  std::string type;
};

// {"mode", "delay_ms", "message", "pieces", "gap_ms", "bytes", "type"}; throws CommandError.
Fault parse_fault(const Params& p);
const char* fault_mode_name(FaultMode mode);

// The faults still to apply: one kind, for `remaining` replies once `after` replies have gone
// out normally (so a test can fail the third command of a sequence without racing it).
class FaultPlan {
 public:
  void arm(Fault fault, int count, int after = 0);
  void clear() { remaining_ = 0; }
  // The fault for the reply to a command of `type` about to be sent (consuming one), or a kNone
  // fault.
  Fault take(const std::string& type);
  Json describe() const;

  void hold_pushes(bool held) { pushes_held_ = held; }
  bool pushes_held() const { return pushes_held_; }
  // Messages to go out as they stand from the push socket at its next tick, held pushes or not.
  void queue_push(Json message) { queued_pushes_.push_back(std::move(message)); }
  std::vector<Json> take_queued_pushes() { return std::exchange(queued_pushes_, {}); }

 private:
  bool pushes_held_ = false;
  std::vector<Json> queued_pushes_;
  Fault fault_;
  int remaining_ = 0;
  int after_ = 0;
};

}  // namespace corvalink::sim
