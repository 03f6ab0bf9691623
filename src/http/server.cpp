// Accept loop and connection threads. The signal handler only shuts the listening socket down
// (which wakes accept); closing it is left to close_listener so that its descriptor number
// cannot be reused under accept. Connection sockets are closed under mu_ for the same reason:
// shutdown must never reach a number that another socket has taken meanwhile.
#include "http/server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "http/connection.h"

namespace corvalink {

HttpServer::~HttpServer() {
  stop_connections();
  close_listener();
}

BoundSocket HttpServer::listen(int port) {
  BoundSocket s = open_tcp_listener(nullptr, port, kListenBacklog);
  listen_fd_ = s.fd;
  return s;
}

void HttpServer::run(const std::atomic<bool>& running) {
  while (running.load()) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (!register_connection(fd)) {
      ::close(fd);
      continue;
    }
    std::thread(&HttpServer::serve, std::cref(router_), connections_, fd).detach();  // stop_connections waits for it
  }
}

void HttpServer::close_listener() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

bool HttpServer::register_connection(int fd) {
  std::lock_guard lock(connections_->mu);
  if (connections_->open.size() >= kMaxClients) return false;
  connections_->open.insert(fd);
  return true;
}

// Runs on the connection's own thread. Once its socket has left the set, the server may be gone:
// from then on only `connections` (kept alive by this thread's reference) is touched.
void HttpServer::serve(const Router& router, std::shared_ptr<Connections> connections, int fd) {
  handle_client(fd, router);
  {
    std::lock_guard lock(connections->mu);
    connections->open.erase(fd);
    ::close(fd);
  }
  connections->idle.notify_all();
}

void HttpServer::stop_connections() {
  std::unique_lock lock(connections_->mu);
  for (int fd : connections_->open) ::shutdown(fd, SHUT_RDWR);
  connections_->idle.wait(lock, [this] { return connections_->open.empty(); });
}

}  // namespace corvalink
