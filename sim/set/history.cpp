// Undo/redo bookkeeping; see history.h for what a step holds.
#include "sim/set/history.h"

namespace corvalink::sim {

// Swaps whole sets between an undo and a redo stack while the song position carries on. Each undo
// or redo files the current set on the opposite stack before restoring, so the step can be
// reversed. The position is read before the swap because it depends on the outgoing tempo and
// loop.
void restore_contents(LiveSet& set, LiveSet snapshot, double now) {
  const double here = set.song_time(now);
  const Transport transport = set.transport;
  set = std::move(snapshot);
  set.transport = transport;
  set.seek(here, now);  // the restored tempo applies from here on
}

bool History::continues(const std::string& merge_key, double now) const {
  // A pending redo blocks merging, so a move made after an undo becomes its own step.
  return !merge_key.empty() && !undo_.empty() && redo_.empty() && undo_.back().merge_key == merge_key &&
         now - undo_.back().time < kMergeWindowSeconds;
}

void History::extend(double now) {
  if (!undo_.empty()) undo_.back().time = now;
}

void History::record(LiveSet before, const std::string& merge_key, double now) {
  // Decided before redo_ is cleared, since continues() looks at it.
  const bool merge = continues(merge_key, now);
  redo_.clear();
  if (merge) {
    undo_.back().time = now;
    return;
  }
  undo_.push_back({std::move(before), merge_key, now});
  if (undo_.size() > kMaxUndoSteps) undo_.pop_front();
}

bool History::undo(LiveSet& set, double now) {
  if (undo_.empty()) return false;
  redo_.push_back({set, "", now});
  restore_contents(set, std::move(undo_.back().set), now);
  undo_.pop_back();
  return true;
}

bool History::redo(LiveSet& set, double now) {
  if (redo_.empty()) return false;
  undo_.push_back({set, "", now});
  restore_contents(set, std::move(redo_.back().set), now);
  redo_.pop_back();
  return true;
}

void History::clear() {
  undo_.clear();
  redo_.clear();
}

}  // namespace corvalink::sim
