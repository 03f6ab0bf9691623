// Write-through with a bounded queue behind it; every write to the socket happens under mu_, so
// frames never interleave and kill() can promise that none is under way.
#include "ws/client.h"

#include <string_view>

#include "platform/socket.h"

namespace corvalink {

namespace {

enum class Wrote { kAll, kBlocked, kFailed };

// Writes from `written` on while the socket takes bytes; advances `written`.
Wrote write_some(int fd, const std::string& frame, std::size_t& written) {
  while (written < frame.size()) {
    const IoResult sent = send_nowait(fd, std::string_view(frame).substr(written));
    if (sent.status == IoStatus::kData) {
      written += sent.count;
      continue;
    }
    if (sent.status == IoStatus::kWouldBlock) return Wrote::kBlocked;
    return Wrote::kFailed;
  }
  return Wrote::kAll;
}

}  // namespace

WsClient::WsClient(int socket) : fd_(socket) {}

WsClient::Push WsClient::push(WsFrame frame) {
  std::lock_guard lock(mu_);
  if (!alive_ || !accepting_) return Push::kRefused;
  if (queue_.empty()) {
    std::size_t written = 0;
    const Wrote wrote = write_some(fd_, *frame, written);
    if (wrote == Wrote::kAll) return Push::kSent;
    if (wrote == Wrote::kFailed) {
      fail_locked();
      return Push::kRefused;
    }
    queued_bytes_ = frame->size() - written;
    front_written_ = written;
    queue_.push_back(std::move(frame));
    wake_.notify();  // the session thread now waits for room in the socket
    return Push::kQueued;
  }
  // Judged on what already waits, so one large frame (a big set's notes) is not by itself a
  // phone falling behind: it is refused only behind a full queue.
  if (queue_.size() >= kWsQueueMaxFrames || queued_bytes_ >= kWsQueueMaxBytes) {
    overflowed_ = true;
    accepting_ = false;
    drop_waiting_locked();  // the memory goes now, not when the session has closed
    wake_.notify();
    return Push::kOverflow;
  }
  queued_bytes_ += frame->size();
  queue_.push_back(std::move(frame));  // the session thread already waits for room: no wake needed
  return Push::kQueued;
}

bool WsClient::wants_write() {
  std::lock_guard lock(mu_);
  return alive_ && !queue_.empty();
}

bool WsClient::overflowed() {
  std::lock_guard lock(mu_);
  return overflowed_;
}

bool WsClient::flush() {
  std::lock_guard lock(mu_);
  if (!alive_) return false;
  return write_queued_locked();
}

void WsClient::close_with(const std::string& frame) {
  std::lock_guard lock(mu_);
  if (!alive_) return;
  accepting_ = false;
  queued_bytes_ += frame.size();
  queue_.push_back(std::make_shared<const std::string>(frame));
}

void WsClient::kill() {
  std::lock_guard lock(mu_);
  alive_ = false;
  accepting_ = false;
  queue_.clear();
  queued_bytes_ = 0;
}

bool WsClient::write_queued_locked() {
  while (!queue_.empty()) {
    const std::size_t before = front_written_;
    const Wrote wrote = write_some(fd_, *queue_.front(), front_written_);
    queued_bytes_ -= front_written_ - before;
    if (wrote == Wrote::kBlocked) return true;
    if (wrote == Wrote::kFailed) {
      fail_locked();
      return false;
    }
    queue_.pop_front();
    front_written_ = 0;
  }
  return true;
}

void WsClient::fail_locked() {
  alive_ = false;
  accepting_ = false;
  queue_.clear();
  queued_bytes_ = 0;
  // Wakes the session's read so that it ends and gives its slot back now, not when the dead
  // client's socket at last reports an error.
  shutdown_both(fd_);
}

void WsClient::drop_waiting_locked() {
  // A frame already begun must be finished, or the close frame after it would be read as its
  // payload.
  const bool begun = !queue_.empty() && front_written_ > 0;
  WsFrame front = begun ? queue_.front() : nullptr;
  queue_.clear();
  queued_bytes_ = 0;
  if (!begun) {
    front_written_ = 0;
    return;
  }
  queued_bytes_ = front->size() - front_written_;
  queue_.push_back(std::move(front));
}

}  // namespace corvalink
