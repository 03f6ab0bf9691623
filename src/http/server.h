// HttpServer: the listening socket, the accept loop, and the connection threads it starts. It
// knows every open connection, so that shutdown can wake each one and wait for all to end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>

#include "http/routes.h"
#include "platform/listener.h"

namespace corvalink {

// At most this many connection threads at once; the next connection is closed unanswered.
inline constexpr std::size_t kMaxClients = 128;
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
  struct Connections {
    std::mutex mu;                 // guards open; a socket is closed only under it
    std::set<int> open;            // sockets of running connection threads
    std::condition_variable idle;  // notified as each connection thread finishes
  };

  bool register_connection(int fd);
  static void serve(const Router& router, std::shared_ptr<Connections> connections, int fd);

  const Router& router_;
  int listen_fd_ = -1;
  const std::shared_ptr<Connections> connections_ = std::make_shared<Connections>();
};

}  // namespace corvalink
