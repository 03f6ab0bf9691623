// Writes one reply on the command connection, mangled as the pending fault says.
#pragma once

#include "sim/commands/simulator.h"
#include "sim/server/stop_signal.h"

namespace corvalink::sim {

enum class AfterReply {
  kContinue,  // read the next request
  kMute,      // keep the connection open but never answer again (after a never-completed reply)
  kClose,     // close the connection
};

// Every reply is the compact JSON text followed by "\n".
AfterReply write_reply(int fd, const Outcome& outcome, StopSignal& stop);

}  // namespace corvalink::sim
