// One HTTP connection: read one request, answer it through the router. The body of every
// connection worker, and the short answer of a connection the server has no slot for.
#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

#include "http/routes.h"

namespace corvalink {

// Limits of the front end.
inline constexpr int kSocketTimeoutMs = 5000;             // send, per socket
inline constexpr std::size_t kRecvChunk = 4096;           // bytes per receive
inline constexpr std::size_t kHeadReserve = 2048;         // initial request buffer
inline constexpr std::size_t kMaxHeadBytes = 65536;       // head and terminator; one byte more is a 431
inline constexpr unsigned long long kMaxBodyBytes = 4194304;  // 4 MiB; one byte more is refused
// The whole request, head and body, must have arrived this long after the connection was
// accepted; a client that drips bytes is dropped then (unanswered while its head is unfinished,
// 408 during its body). 4 MiB in 10 s is 3.4 Mbit/s, well below any LAN.
inline constexpr std::chrono::seconds kRequestDeadline{10};
// Even before the deadline, a request that pauses this long is given up. It is the first byte's
// limit too: a connection that sends nothing is closed unanswered after 5 s, giving its slot back.
// A shorter one would not stop a client that reopens its idle sockets (the per-network cap of
// connection_limits.h does), and a phone waking its radio, or a browser's preconnected socket,
// may well wait a second or two before its first byte.
inline constexpr std::chrono::milliseconds kReadPause{5000};
// An answer sent before the request was read whole (413, 431, a refusal before the body) is
// followed by a half-close and this long reading the rest, so that closing with unread input
// does not reset the connection and destroy the answer before the client reads it.
inline constexpr std::chrono::milliseconds kLingerTime{1000};

// What a connection tells the server about its slot as it goes. Each call answers whether the
// connection still holds it: false once a newcomer took it (connection_limits.h), after the
// server wrote whatever answer the connection gets and shut its socket; the connection then
// ends without acting on its request.
class ConnectionSlot {
 public:
  // The head is in (or too large): from now on the connection writes its own answer.
  virtual bool begin_answer() = 0;
  // The request passed the origin and token checks: the slot is never taken from now on.
  virtual bool prove() = 0;
  // The connection turns into a WebSocket session; false also when the sessions' share is taken.
  virtual bool enter_session() = 0;

 protected:
  ~ConnectionSlot() = default;
};

class StaticFileCache;

// Serves the request on `fd`, web app files through `static_files`; nothing escapes. The caller
// owns and closes the socket.
void handle_client(int fd, const Peer& peer, const Router& router, StaticFileCache& static_files,
                   ConnectionSlot& slot);

// The answer to a connection that gets no slot: a 503 written without waiting (the accept loop
// calls it), then a half-close. The caller closes the socket.
void refuse_connection(int fd, std::string_view message);

// The end of a connection whose slot a newcomer took, from the server's thread while the
// connection's own runs: the 503 written without waiting when the connection has not begun its
// answer (`answer`), then both ways shut, which ends its worker's reads and writes. The worker
// closes the socket.
void displace_connection(int fd, std::string_view message, bool answer);

}  // namespace corvalink
