// HttpServer: the listening socket, the accept loop, and the connection threads it starts. It
// knows every open connection and its peer, so that the slot limits hold and shutdown can wake
// each one and wait for all to end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

#include "http/connection_limits.h"
#include "http/routes.h"
#include "platform/listener.h"
#include "platform/socket.h"

namespace corvalink {

// Connections beyond the limits of connection_limits.h get a short 503 and are closed.
inline constexpr int kListenBacklog = 64;

class HttpServer {
 public:
  explicit HttpServer(const Router& router) : router_(router) {}
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the wildcard IPv4 address on `port` and listens. The bound port is the system's
  // choice when `port` is 0; fd is -1 on failure.
  BoundSocket listen(int port);

  // Accepts until `running` is cleared and the listening socket is shut down (the signal
  // handler does both).
  void run(const std::atomic<bool>& running);
  // Closes the listening socket; called once the signal handler can no longer reach it, so
  // that its number is never reused under the handler.
  void close_listener();

  // Shuts down every open connection's socket, which ends its reads (a WebSocket session
  // included), and waits until the last connection thread has finished.
  void stop_connections();

 private:
  // The open connections. Shared with every connection thread, so that a thread's last notify
  // never reaches a condition variable that the server has already destroyed.
  struct Slot {
    Peer peer;
    bool session = false;  // the connection has become a WebSocket session
  };
  struct Connections {
    std::mutex mu;                 // guards open and limits; a socket is closed only under it
    std::map<int, Slot> open;      // sockets of running connection threads
    ConnectionLimits limits;
    std::condition_variable idle;  // notified as each connection thread finishes
  };

  ConnectionLimits::Admission register_connection(int fd, const Peer& peer);
  // Gives `fd`'s slot back; the caller holds connections.mu.
  static void release_locked(Connections& connections, int fd);
  static void serve(const Router& router, std::shared_ptr<Connections> connections, int fd);

  const Router& router_;
  int listen_fd_ = -1;
  const std::shared_ptr<Connections> connections_ = std::make_shared<Connections>();
};

}  // namespace corvalink
