// Listener, accept loop and per-connection request loop of the command channel.
#include "sim/server/tcp_server.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "platform/listener.h"
#include "platform/socket.h"
#include "platform/socket_wait.h"
#include "live/live_hello.h"
#include "sim/server/peer_opening.h"
#include "sim/server/reply_writer.h"
#include "sim/server/request_framer.h"

namespace corvalink::sim {

namespace {

constexpr int kBacklog = 64;
constexpr const char* kLoopback = "127.0.0.1";  // Live's script listens on this machine only
constexpr int kPollMs = 200;  // how often the accept loop looks at the stop flag
constexpr std::size_t kReadChunk = 64 * 1024;

Outcome reject(const std::string& message) { return {error_reply(message), {}}; }

Outcome answer(Simulator& sim, const RequestFramer::Piece& piece) {
  if (piece.kind == RequestFramer::Kind::kGarbage) return reject("Invalid request: expected a JSON object");
  try {
    return sim.handle(Json::parse(piece.text));
  } catch (const std::exception& e) {
    return reject(std::string("Invalid JSON request: ") + e.what());
  }
}

}  // namespace

int TcpServer::listen(int port) {
  const BoundSocket s = open_tcp_listener(kLoopback, port, kBacklog);
  if (s.fd < 0) {
    throw std::runtime_error(std::string("cannot listen on ") + kLoopback + ":" + std::to_string(port) + ": " +
                             last_socket_error());
  }
  listen_fd_ = s.fd;
  return s.port;
}

void TcpServer::start() { acceptor_ = std::thread([this] { accept_loop(); }); }

void TcpServer::stop() {
  stop_.request();
  if (acceptor_.joinable()) acceptor_.join();  // ends within kPollMs once stop_ is requested
  close_socket(listen_fd_);
  listen_fd_ = -1;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& c : connections_) shutdown_both(c->fd);  // wakes a blocked recv
  }
  reap(true);
}

void TcpServer::reap(bool all) {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (all || (*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& c : finished) {
    if (c->thread.joinable()) c->thread.join();
    close_socket(c->fd);
  }
}

void TcpServer::accept_loop() {
  while (!stop_.requested()) {
    if (wait_readable(listen_fd_, kPollMs) != Ready::kYes) continue;
    const int fd = accept_connection(listen_fd_).fd;
    if (fd < 0) continue;
    reap(false);
    std::lock_guard<std::mutex> lock(mu_);
    if (connections_.size() >= static_cast<std::size_t>(kMaxConnections) || stop_.requested()) {
      close_socket(fd);
      continue;
    }
    make_room_for_unproven();
    set_no_delay(fd);  // split replies go out as separate segments
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    Connection& ref = *c;
    connections_.push_back(std::move(c));
    ref.thread = std::thread([this, &ref] { serve(ref); });
  }
}

void TcpServer::make_room_for_unproven() {
  std::size_t unproven = 0;
  for (const auto& c : connections_) unproven += !c->done && !c->proven;
  for (const auto& c : connections_) {
    if (unproven < live_hello::kMaxUnproven) return;
    if (c->done || c->proven) continue;
    shutdown_both(c->fd);  // its thread sees the close and ends; reaped later
    c->done = true;
    --unproven;
  }
}

void TcpServer::serve(Connection& c) {
  sim_.note_connection();
  RequestFramer framer;
  PeerOpening opening(secret_path_, push_port_);
  const auto prove_by = std::chrono::steady_clock::now() + live_hello::kProveWithin;
  bool mute = false;
  bool first = true;
  std::string chunk(kReadChunk, '\0');
  bool open = true;
  while (open && !stop_.requested()) {
    // Unproven, the connection has until prove_by; proven, it may idle up to kProvenIdle.
    const auto deadline = opening.proven() ? std::chrono::steady_clock::now() + live_hello::kProvenIdle : prove_by;
    const Received got = recv_before(c.fd, chunk.data(), chunk.size(), deadline,
                                     std::chrono::duration_cast<std::chrono::milliseconds>(live_hello::kProvenIdle));
    if (got.status != RecvStatus::kData) break;
    if (first && !PeerOpening::opens_request(chunk[0])) break;  // not the bridge: never skipped over
    first = false;
    if (mute) continue;  // a never-completed reply is pending: read on, answer nothing
    framer.append(chunk.data(), got.count);
    while (open) {
      const RequestFramer::Piece piece = framer.next();
      if (piece.kind == RequestFramer::Kind::kNone) break;
      if (!opening.proven()) {
        write_reply(c.fd, {opening.answer(piece), {}}, stop_);
        if (opening.state() == PeerOpening::State::kRefused) open = false;
        c.proven = opening.proven();
        continue;
      }
      const AfterReply after = write_reply(c.fd, answer(sim_, piece), stop_);
      if (after == AfterReply::kClose) open = false;
      if (after == AfterReply::kMute) {
        mute = true;
        break;
      }
    }
    if (open && !mute && framer.buffered() > kMaxRequestBytes) {
      write_reply(c.fd, reject("Request too large"), stop_);
      open = false;
    }
  }
  shutdown_both(c.fd);  // the peer sees the close now; the descriptor is closed on reap
  c.done = true;
}

}  // namespace corvalink::sim
