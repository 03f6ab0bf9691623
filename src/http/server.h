// HttpServer: the listening socket, the accept loop, and the workers that serve connections,
// taking them from the listener themselves where the system allows. It knows every open
// connection and its peer, so that the slot limits hold, a newcomer can displace an unproven
// connection, and shutdown can wake each one and wait for all to end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>

#include "http/connection_limits.h"
#include "http/routes.h"
#include "http/static_cache.h"
#include "http/worker_pool.h"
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

  // Accepts, while no worker does, until `running` is cleared and the listening socket is shut
  // down (a stop request does both).
  void run(const std::atomic<bool>& running);
  // Ends the workers' accepting and closes the listening socket; called once a stop request can
  // no longer reach it, so that its number is never reused under the request.
  void close_listener();

  // Shuts down every open connection's socket, which ends its reads (a WebSocket session
  // included), and waits until the last connection has finished. Connections accepted after it
  // began are refused.
  void stop_connections();

 private:
  struct Slot {
    Peer peer;
    ConnectionLimits::Id id = 0;
    bool answering = false;  // the connection writes its own answer: a displacement only shuts it
  };
  class Held;  // a running connection's ConnectionSlot

  // The accept loop's accept, in its turn: the connection handed to a worker, or refused.
  void accept_in_turn();
  // A worker's own accept: the connection admitted, or refused here.
  WorkerPool::Taken take_connection();
  ConnectionLimits::Admission register_connection(int fd, const Peer& peer);
  // Ends the connection whose slot a newcomer took; the caller holds mu_.
  void displace_locked(ConnectionLimits::Id id, ConnectionLimits::Admission full);
  // Gives `fd`'s slot back; the caller holds mu_.
  void release_locked(int fd);
  // Runs on a worker: the whole connection, then its slot given back and its socket closed.
  void serve(int fd);

  const Router& router_;
  StaticFileCache static_files_;  // of router_.web_root, shared by every worker
  int listen_fd_ = -1;
  std::mutex mu_;                 // guards open_ and limits_; a socket leaves open_ before it closes
  std::map<int, Slot> open_;      // sockets of running connections
  ConnectionLimits limits_;
  bool stopping_ = false;         // stop_connections has begun: no slot is given any more
  std::condition_variable idle_;  // notified as each connection finishes
  // Last: destroyed first, joining the workers while everything they touch still exists.
  WorkerPool workers_{kMaxClients, [this](int fd) { serve(fd); }};
};

}  // namespace corvalink
