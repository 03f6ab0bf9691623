// What Live's answers say of the link, whoever sent the command (a phone's request, the worker,
// a snapshot, the poller): counted by the command channel, read by the telemetry thread, which
// tells the phones whether Live is there.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvalink {

struct LinkTally {
  // Replies Live gave, its error replies included: Live is there.
  std::atomic<std::uint64_t> answers{0};
  // Commands that ended without a reply: no connection, a connection closed or reset, no
  // answer in time. A command sent again after a stale connection counts by its last outcome.
  std::atomic<std::uint64_t> failures{0};
  // Set when Live answers again after commands it left unanswered: it may have carried them out
  // since, so what the bridge holds of the set may be out of date. Taken by whoever reads the
  // set afresh.
  std::atomic<bool> answered_after_silence{false};
};

}  // namespace corvalink
