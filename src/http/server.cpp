// Accept loop and connection threads. The signal handler only shuts the listening socket down
// (which wakes accept); closing it is left to close_listener so that its descriptor number
// cannot be reused under accept. Connection sockets are closed under mu_ for the same reason:
// shutdown must never reach a number that another socket has taken meanwhile.
#include "http/server.h"

#include <sys/socket.h>
#include <unistd.h>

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
    std::thread(&HttpServer::serve, this, fd).detach();  // stop_connections waits for it
  }
}

void HttpServer::close_listener() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

bool HttpServer::register_connection(int fd) {
  std::lock_guard lock(mu_);
  if (open_.size() >= kMaxClients) return false;
  open_.insert(fd);
  return true;
}

void HttpServer::serve(int fd) {
  handle_client(fd, router_);
  std::unique_lock lock(mu_);
  open_.erase(fd);
  ::close(fd);
  // Notified only once this thread has fully ended, so the server may be destroyed as soon as
  // stop_connections sees the set empty.
  std::notify_all_at_thread_exit(idle_cv_, std::move(lock));
}

void HttpServer::stop_connections() {
  std::unique_lock lock(mu_);
  for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  idle_cv_.wait(lock, [this] { return open_.empty(); });
}

std::size_t HttpServer::open_connections() {
  std::lock_guard lock(mu_);
  return open_.size();
}

}  // namespace corvalink
