// WsClient: one WebSocket connection's outgoing side. A frame is written straight through while
// the socket takes it; what the socket cannot take yet waits, in order, on a bounded queue that
// the connection's own session thread drains when the socket has room. No sender ever waits on a
// client, so a phone on a bad Wi-Fi delays nobody else: when its queue overflows it is closed
// (1008) instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/wake_pipe.h"

namespace corvalink {

// What one client may have waiting: a phone this far behind is not coming back in time. The
// bytes are what the frames hold; a broadcast frame is shared by every queue it waits on. A
// frame is refused once this much waits before it, so a queue holds at most the limit plus one
// frame.
inline constexpr std::size_t kWsQueueMaxFrames = 256;
inline constexpr std::size_t kWsQueueMaxBytes = std::size_t{1} << 20;

using WsFrame = std::shared_ptr<const std::string>;

class WsClient {
 public:
  explicit WsClient(int socket);

  enum class Push {
    kSent,      // written to the socket whole
    kQueued,    // partly or not written: waits for the session thread
    kRefused,   // the client is closing or gone: nothing written
    kOverflow,  // this frame overflowed the queue: the client is being closed
  };
  // Any thread. Frames are written in the order their pushes took the client's lock.
  Push push(WsFrame frame);

  // The session thread's side. The wake descriptor becomes readable when frames were queued or
  // the queue overflowed; `wants_write` says whether to wait for room in the socket.
  int fd() const { return fd_; }
  int wake_fd() const { return wake_.read_fd(); }
  void take_wake() { wake_.drain(); }
  bool wants_write();
  bool overflowed();
  // Writes queued frames while the socket takes them; false when the connection failed.
  bool flush();
  // Queues `frame` as the last one (after what waits, or alone after an overflow, the frame
  // being written excepted); nothing is accepted afterwards.
  void close_with(const std::string& frame);

  bool alive() const { return alive_; }
  // No frame is written once this returns, and none is being written: the socket may be closed.
  void kill();

 private:
  bool write_queued_locked();
  void fail_locked();
  void drop_waiting_locked();

  const int fd_;  // not owned: the connection handler closes it
  WakePipe wake_;
  std::mutex mu_;  // guards everything below and every write to the socket
  std::deque<WsFrame> queue_;
  std::size_t front_written_ = 0;  // bytes of queue_.front() already on the wire
  std::size_t queued_bytes_ = 0;
  bool accepting_ = true;
  bool overflowed_ = false;
  std::atomic<bool> alive_{true};
};

}  // namespace corvalink
