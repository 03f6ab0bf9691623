// Accept loop and connection workers. A stop request only shuts the listening socket down
// (which wakes every accept, the workers' too); closing it is left to close_listener so that its
// descriptor number cannot be reused under accept. For the same reason shutdown reaches only the
// sockets in open_, under mu_, and a connection leaves open_ before its socket is closed: never a
// number that another socket has taken meanwhile. The close itself (which sends the FIN) is
// outside the lock, which every connection takes.
// The loop and the workers admit connections alike, under mu_: the slots are the same whoever
// accepted. A newcomer that displaces an unproven connection ends it under mu_ as well: the
// displaced socket is still in open_ (its worker has not finished), so the shutdown reaches it
// and no other.
#include "http/server.h"

#include <chrono>
#include <thread>

#include "http/connection.h"

namespace corvalink {

namespace {

// Out of descriptors, accept fails at once until one is closed: wait a little rather than spin.
constexpr std::chrono::milliseconds kAcceptBackoff{50};

const char* refusal_message(ConnectionLimits::Admission verdict) {
  switch (verdict) {
    case ConnectionLimits::Admission::kAddressFull: return "Too many connections from this address";
    case ConnectionLimits::Admission::kBlockFull: return "Too many connections from this network";
    default: return "Too many connections";
  }
}

}  // namespace

// A running connection's view of its slot: each step asks, under mu_, whether the slot is still
// its own, so a displacement and the connection's own writes never meet.
class HttpServer::Held final : public ConnectionSlot {
 public:
  Held(HttpServer& server, int fd) : server_(server), fd_(fd) {}

  bool begin_answer() override {
    std::lock_guard lock(server_.mu_);
    Slot& slot = server_.open_.at(fd_);
    slot.answering = true;
    return server_.limits_.holds(slot.id);
  }
  bool prove() override {
    std::lock_guard lock(server_.mu_);
    return server_.limits_.prove(server_.open_.at(fd_).id);
  }
  bool enter_session() override {
    std::lock_guard lock(server_.mu_);
    return server_.limits_.begin_session(server_.open_.at(fd_).id);
  }

 private:
  HttpServer& server_;
  const int fd_;
};

HttpServer::~HttpServer() {
  stop_connections();
  close_listener();
}

BoundSocket HttpServer::listen(int port) {
  BoundSocket s = open_tcp_listener(nullptr, port, kListenBacklog);
  listen_fd_ = s.fd;
  if (s.fd < 0) return s;
  set_listener_options(s.fd, kSocketTimeoutMs);
  if (kSharedBlockingAccept) workers_.accept_with([this] { return take_connection(); });
  return s;
}

void HttpServer::run(const std::atomic<bool>& running) {
  while (running.load()) {
    workers_.begin_accept_turn();
    accept_in_turn();
    workers_.end_accept_turn();
  }
}

void HttpServer::accept_in_turn() {
  const Accepted accepted = accept_connection(listen_fd_);
  if (accepted.status == AcceptStatus::kOutOfDescriptors) std::this_thread::sleep_for(kAcceptBackoff);
  if (accepted.status != AcceptStatus::kTaken) return;
  const int fd = accepted.fd;
  ConnectionLimits::Admission verdict = register_connection(fd, accepted.peer);
  if (verdict == ConnectionLimits::Admission::kAdmitted) {
    if (workers_.hand_off(fd)) return;  // stop_connections waits for it
    std::lock_guard lock(mu_);
    release_locked(fd);  // no worker to be had: as if there were no slot
    verdict = ConnectionLimits::Admission::kServerFull;
  }
  refuse_connection(fd, refusal_message(verdict));
  close_socket(fd);
}

WorkerPool::Taken HttpServer::take_connection() {
  const Accepted accepted = accept_connection(listen_fd_);
  switch (accepted.status) {
    case AcceptStatus::kTaken: break;
    case AcceptStatus::kTimedOut: return {WorkerPool::Take::kTimedOut};
    case AcceptStatus::kClosed: return {WorkerPool::Take::kGone};
    case AcceptStatus::kOutOfDescriptors: std::this_thread::sleep_for(kAcceptBackoff); return {};
    case AcceptStatus::kRetry: return {};
  }
  const ConnectionLimits::Admission verdict = register_connection(accepted.fd, accepted.peer);
  if (verdict == ConnectionLimits::Admission::kAdmitted) return {WorkerPool::Take::kConnection, accepted.fd};
  refuse_connection(accepted.fd, refusal_message(verdict));
  close_socket(accepted.fd);
  return {};
}

void HttpServer::close_listener() {
  if (listen_fd_ < 0) return;
  // Closing alone would not end a worker's wait in accept, and would free the number under it.
  shutdown_both(listen_fd_);
  workers_.stop_accepting();
  close_socket(listen_fd_);
  listen_fd_ = -1;
}

ConnectionLimits::Admission HttpServer::register_connection(int fd, const Peer& peer) {
  std::lock_guard lock(mu_);
  if (stopping_) return ConnectionLimits::Admission::kServerFull;
  const ConnectionLimits::Admitted admitted = limits_.admit(peer);
  if (admitted.verdict != ConnectionLimits::Admission::kAdmitted) return admitted.verdict;
  if (admitted.displaced != 0) displace_locked(admitted.displaced, admitted.displaced_for);
  open_[fd] = Slot{peer, admitted.id};
  return admitted.verdict;
}

void HttpServer::displace_locked(ConnectionLimits::Id id, ConnectionLimits::Admission full) {
  for (auto& [fd, slot] : open_) {
    if (slot.id != id) continue;
    // Told what the newcomer would have been told, unless its own answer has begun.
    displace_connection(fd, refusal_message(full), !slot.answering);
    slot.answering = true;
    return;
  }
}

void HttpServer::release_locked(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return;
  limits_.release(it->second.id);  // nothing when it was displaced
  open_.erase(it);
}

void HttpServer::serve(int fd) {
  Peer peer;
  {
    std::lock_guard lock(mu_);
    peer = open_.at(fd).peer;
  }
  Held held(*this, fd);
  handle_client(fd, peer, router_, static_files_, held);
  {
    std::lock_guard lock(mu_);
    release_locked(fd);
  }
  close_socket(fd);  // out of open_ already: no shutdown reaches the number any more
  idle_.notify_all();
}

void HttpServer::stop_connections() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  for (const auto& [fd, slot] : open_) shutdown_both(fd);
  idle_.wait(lock, [this] { return open_.empty(); });
}

}  // namespace corvalink
