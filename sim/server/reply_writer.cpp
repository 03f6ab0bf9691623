// Reply delivery and the wire faults: slow, split, oversized, never-complete, trailing garbage
// and drop. Error faults were already turned into error replies by the dispatcher.
#include "sim/server/reply_writer.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/socket.h"

namespace corvalink::sim {

namespace {

constexpr const char* kGarbage = "#not-json#\n";

// The reply grown to at least `bytes` bytes by a "padding" member, so it stays valid JSON
// and keeps its "status" and "result".
std::string oversized(Json reply, std::size_t bytes) {
  const std::size_t base = reply.dump().size() + 14;  // ,"padding":"" (13 bytes) and the newline
  reply["padding"] = std::string(bytes > base ? bytes - base : 0, 'x');
  return reply.dump() + "\n";
}

bool write_split(int fd, const std::string& text, int pieces, int gap_ms, StopSignal& stop) {
  const std::size_t k = std::clamp<std::size_t>(static_cast<std::size_t>(pieces), 1, text.size());
  for (std::size_t i = 0; i < k; ++i) {
    const std::size_t from = text.size() * i / k;
    const std::size_t to = text.size() * (i + 1) / k;
    if (i > 0 && stop.wait_for(std::chrono::milliseconds(gap_ms))) return false;
    if (!send_all(fd, std::string_view(text).substr(from, to - from))) return false;
  }
  return true;
}

}  // namespace

AfterReply write_reply(int fd, const Outcome& outcome, StopSignal& stop) {
  const Fault& f = outcome.fault;
  if (f.mode == FaultMode::kDrop) return AfterReply::kClose;
  const std::string text = outcome.reply.dump() + "\n";
  bool ok = true;
  switch (f.mode) {
    case FaultMode::kSlow:
      if (stop.wait_for(std::chrono::milliseconds(f.delay_ms))) return AfterReply::kClose;
      ok = send_all(fd, text);
      break;
    case FaultMode::kSplit:
      ok = write_split(fd, text, f.pieces, f.gap_ms, stop);
      break;
    case FaultMode::kOversized:
      ok = send_all(fd, oversized(outcome.reply, f.bytes));
      break;
    case FaultMode::kNeverComplete: {
      // A proper prefix of an object never parses: the client waits for the rest.
      const std::string_view half = std::string_view(text).substr(0, std::max<std::size_t>(1, text.size() / 2));
      return send_all(fd, half) ? AfterReply::kMute : AfterReply::kClose;
    }
    case FaultMode::kTrailingGarbage:
      ok = send_all(fd, outcome.reply.dump() + kGarbage);
      break;
    default:
      ok = send_all(fd, text);
      break;
  }
  return ok ? AfterReply::kContinue : AfterReply::kClose;
}

}  // namespace corvalink::sim
