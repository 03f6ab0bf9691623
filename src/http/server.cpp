// Accept loop and connection threads. The signal handler only shuts the listening socket down
// (which wakes accept); closing it is left to close_listener so that its descriptor number
// cannot be reused under accept. Connection sockets are closed under mu_ for the same reason:
// shutdown must never reach a number that another socket has taken meanwhile.
#include "http/server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <system_error>
#include <thread>

#include "http/connection.h"

namespace corvalink {

namespace {

// Out of descriptors, accept fails at once until one is closed: wait a little rather than spin.
constexpr std::chrono::milliseconds kAcceptBackoff{50};

const char* refusal_message(ConnectionLimits::Admission verdict) {
  return verdict == ConnectionLimits::Admission::kAddressFull ? "Too many connections from this address"
                                                               : "Too many connections";
}

}  // namespace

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
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(kAcceptBackoff);
      continue;
    }
    const ConnectionLimits::Admission verdict = register_connection(fd, peer_of(fd));
    if (verdict != ConnectionLimits::Admission::kAdmitted) {
      refuse_connection(fd, refusal_message(verdict));
      ::close(fd);
      continue;
    }
    try {
      std::thread(&HttpServer::serve, std::cref(router_), connections_, fd).detach();  // stop_connections waits for it
    } catch (const std::system_error&) {
      {
        std::lock_guard lock(connections_->mu);
        release_locked(*connections_, fd);  // no thread to be had: as if there were no slot
      }
      refuse_connection(fd, refusal_message(ConnectionLimits::Admission::kServerFull));
      ::close(fd);
    }
  }
}

void HttpServer::close_listener() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

ConnectionLimits::Admission HttpServer::register_connection(int fd, const Peer& peer) {
  std::lock_guard lock(connections_->mu);
  const ConnectionLimits::Admission verdict = connections_->limits.admit(peer);
  if (verdict == ConnectionLimits::Admission::kAdmitted) connections_->open[fd] = Slot{peer};
  return verdict;
}

void HttpServer::release_locked(Connections& connections, int fd) {
  auto it = connections.open.find(fd);
  if (it == connections.open.end()) return;
  connections.limits.release(it->second.peer, it->second.session);
  connections.open.erase(it);
}

// Runs on the connection's own thread. Once its socket has left the set, the server may be gone:
// from then on only `connections` (kept alive by this thread's reference) is touched.
void HttpServer::serve(const Router& router, std::shared_ptr<Connections> connections, int fd) {
  const SessionGate enter_session = [&connections, fd] {
    std::lock_guard lock(connections->mu);
    if (!connections->limits.begin_session()) return false;
    connections->open[fd].session = true;
    return true;
  };
  handle_client(fd, router, enter_session);
  {
    std::lock_guard lock(connections->mu);
    release_locked(*connections, fd);
    ::close(fd);
  }
  connections->idle.notify_all();
}

void HttpServer::stop_connections() {
  std::unique_lock lock(connections_->mu);
  for (const auto& [fd, slot] : connections_->open) ::shutdown(fd, SHUT_RDWR);
  connections_->idle.wait(lock, [this] { return connections_->open.empty(); });
}

}  // namespace corvalink
