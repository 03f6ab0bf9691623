// getpid, and kill with signal 0 as the existence test.
#include "platform/process_id.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace corvalink {

long current_process_id() { return static_cast<long>(::getpid()); }

bool process_is_gone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

}  // namespace corvalink
