// Process ids: how files left by a process that was killed are told from those of a live one.
#pragma once

namespace corvalink {

long current_process_id();

// True only when the system says that no process has this id; false when it runs or when that
// cannot be known (another user's process, say).
bool process_is_gone(long pid);

}  // namespace corvalink
