// Parsing and counting down requested faults.
#include "sim/server/faults.h"

#include <utility>

#include "sim/commands/command_error.h"

namespace corvalink::sim {

namespace {

// Turns request parameters into a Fault and hands it out a limited number of times. parse_fault
// checks the request and throws CommandError on a bad value; arm stores the result with its
// counters, and take spends them call by call. This table serves both directions, parsing and
// naming, so a mode missing from it cannot be requested and is reported as "none".
constexpr std::pair<FaultMode, const char*> kModes[] = {
    {FaultMode::kNone, "none"},         {FaultMode::kSlow, "slow"},
    {FaultMode::kError, "error"},       {FaultMode::kSplit, "split"},
    {FaultMode::kOversized, "oversized"}, {FaultMode::kNeverComplete, "never_complete"},
    {FaultMode::kTrailingGarbage, "trailing_garbage"}, {FaultMode::kDrop, "drop"}};

int bounded(const Params& p, const char* key, int def, int lo, int hi) {
  const int v = p.integer(key, def);
  if (v < lo || v > hi) {
    throw CommandError(std::string(key) + " must be between " + std::to_string(lo) + " and " + std::to_string(hi));
  }
  return v;
}

}  // namespace

const char* fault_mode_name(FaultMode mode) {
  for (const auto& [m, name] : kModes) {
    if (m == mode) return name;
  }
  return "none";
}

Fault parse_fault(const Params& p) {
  const std::string mode = p.text("mode", "");
  Fault f;
  bool known = false;
  for (const auto& [m, name] : kModes) {
    if (mode == name) {
      f.mode = m;
      known = true;
    }
  }
  if (!known) throw CommandError("Unknown fault mode: " + mode);
  // Limits are checked whatever the mode, so an out-of-range value is rejected even where the mode
  // has no use for it.
  f.delay_ms = bounded(p, "delay_ms", 1000, 0, kMaxFaultDelayMs);
  f.message = p.text("message", f.message);
  f.pieces = bounded(p, "pieces", f.pieces, 1, kMaxFaultPieces);
  f.gap_ms = bounded(p, "gap_ms", f.gap_ms, 0, kMaxFaultGapMs);
  const double bytes = p.number("bytes", static_cast<double>(f.bytes));
  if (bytes < 0 || bytes > static_cast<double>(kMaxOversizedBytes)) throw CommandError("bytes must be between 0 and 67108864");
  f.bytes = static_cast<std::size_t>(bytes);
  f.type = p.text("type", "");
  return f;
}

// Replaces any earlier plan. With count 2 and after 1, the first matching take passes, the next
// two return the fault, and later ones pass.
void FaultPlan::arm(Fault fault, int count, int after) {
  fault_ = std::move(fault);
  remaining_ = fault_.mode == FaultMode::kNone ? 0 : count;
  after_ = remaining_ > 0 ? after : 0;
}

Fault FaultPlan::take(const std::string& type) {
  if (remaining_ <= 0) return Fault{};
  // Requests of another type use up neither counter.
  if (!fault_.type.empty() && type != fault_.type) return Fault{};
  if (after_ > 0) {
    --after_;
    return Fault{};
  }
  --remaining_;
  return fault_;
}

Json FaultPlan::describe() const {
  // A spent plan reads "none" although fault_ still holds the last fault.
  Json d = JsonObject{{"mode", remaining_ > 0 ? fault_mode_name(fault_.mode) : "none"},
                      {"remaining", remaining_},
                      {"after", after_}};
  if (remaining_ > 0 && !fault_.type.empty()) d["type"] = fault_.type;
  return d;
}

}  // namespace corvalink::sim
