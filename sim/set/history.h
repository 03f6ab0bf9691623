// Undo and redo as a stack of whole-set snapshots. The transport (play state and position) is
// not part of history, as in Live; repeated moves of one control merge into one step.
#pragma once

#include <deque>
#include <string>

#include "sim/set/live_set.h"
#include "sim/set/views.h"

namespace corvalink::sim {

inline constexpr std::size_t kMaxUndoSteps = 32;
inline constexpr double kMergeWindowSeconds = 1.0;  // moves of one control closer than this merge

class History {
 public:
  // Files `before` (the set as it was before a change) as the newest undo step, unless it
  // continues the newest step's control move (same non-empty `merge_key` within the window).
  // Any new step clears the redo stack.
  void record(LiveSet before, const std::string& merge_key, double now);
  // Whether a move under `merge_key` at `now` would continue the newest step (and so needs no
  // snapshot); extend() then keeps that step open.
  bool continues(const std::string& merge_key, double now) const;
  void extend(double now);
  // Each returns false (and changes nothing) when there is nothing to undo or redo.
  bool undo(LiveSet& set, double now);
  bool redo(LiveSet& set, double now);
  void clear();
  UndoState state() const { return {!undo_.empty(), !redo_.empty()}; }

 private:
  struct Step {
    LiveSet set;
    std::string merge_key;
    double time = 0.0;
  };
  std::deque<Step> undo_;
  std::deque<Step> redo_;
};

// Replaces the set's contents by `snapshot`, keeping the transport running where it is.
void restore_contents(LiveSet& set, LiveSet snapshot, double now);

}  // namespace corvalink::sim
