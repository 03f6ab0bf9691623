// The command channel: a TCP listener on 127.0.0.1 and one thread per connection, each reading
// requests one after another and answering each with one reply.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/commands/simulator.h"
#include "sim/server/stop_signal.h"

namespace corvalink::sim {

inline constexpr int kMaxConnections = 256;
inline constexpr std::size_t kMaxRequestBytes = 16u << 20;  // a pending request larger than this is refused

class TcpServer {
 public:
  // Connections open as the bridge opens them (peer_opening.h): the secret at `secret_path`,
  // and `push_port` told to the proven peer.
  TcpServer(Simulator& sim, StopSignal& stop, std::string secret_path, int push_port)
      : sim_(sim), stop_(stop), secret_path_(std::move(secret_path)), push_port_(push_port) {}
  ~TcpServer() { stop(); }
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;

  // Binds 127.0.0.1:`port` (0: the system chooses) and returns the bound port; throws
  // std::runtime_error when it cannot.
  int listen(int port);
  void start();
  // Closes the listener, ends every connection and joins all threads. Idempotent.
  void stop();

 private:
  struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<bool> proven{false};
  };

  void accept_loop();
  void serve(Connection& c);
  void reap(bool all);
  // Drops the oldest unproven connection while kMaxUnproven are open. mu_ held.
  void make_room_for_unproven();

  Simulator& sim_;
  StopSignal& stop_;
  const std::string secret_path_;
  const int push_port_;
  int listen_fd_ = -1;
  std::thread acceptor_;
  std::mutex mu_;  // guards connections_
  // A connection's fd is closed only after its thread is joined, so that stop() never shuts
  // down a descriptor number that has been reused.
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace corvalink::sim
