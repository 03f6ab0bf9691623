// The command channel, the smooth datagram path and the coalescing worker.
// Lock order: cmd_mu_ and queue_mu_ are never held together.
#include "live/live_client.h"

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

#include "live/osc.h"
#include "live/reply_scanner.h"
#include "platform/socket.h"

namespace corvalink {

namespace {

std::string request_text(const std::string& type, const Json& params) {
  Json req = Json::object();
  req["params"] = params.is_object() ? params : Json::object();
  req["type"] = type;
  return req.dump();
}

// What a complete reply means for the caller: its result (moved out, a large reply is never
// copied), or an exception with its message.
Json result_of(Json& reply) {
  if (!reply.is_object()) return Json::object();
  const Json& status = reply.at("status");
  if (status.is_string() && status.as_string() == "error") {
    throw std::runtime_error(reply.at("message").as_string_or(kLiveErrorDefault));
  }
  JsonObject& members = reply.get_object();
  auto it = members.find("result");
  return it == members.end() ? Json::object() : std::move(it->second);
}

}  // namespace

LiveClient::LiveClient(std::string host, int tcp_port, int udp_port, std::chrono::milliseconds io_timeout)
    : host_(std::move(host)), tcp_port_(tcp_port), udp_port_(udp_port), io_timeout_(io_timeout) {
  udp_fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  udp_addr_ = ipv4_address(host_, udp_port_);
}

LiveClient::~LiveClient() {
  stop_worker();
  if (tcp_fd_ >= 0) ::close(tcp_fd_);
  tcp_fd_ = -1;
  if (udp_fd_ >= 0) ::close(udp_fd_);
}

bool LiveClient::connect_tcp() {
  if (shut_down_.load()) return false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  set_no_sigpipe(fd);
  const int ms = static_cast<int>(io_timeout_.count());
  set_socket_timeouts(fd, ms, ms);
  sockaddr_in addr = ipv4_address(host_, tcp_port_);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return false;
  }
  std::lock_guard lock(fd_mu_);
  tcp_fd_ = fd;
  return true;
}

void LiveClient::close_tcp() {
  std::lock_guard lock(fd_mu_);
  if (tcp_fd_ >= 0) ::close(tcp_fd_);
  tcp_fd_ = -1;
}

void LiveClient::shut_down() {
  shut_down_.store(true);
  std::lock_guard lock(fd_mu_);
  if (tcp_fd_ >= 0) ::shutdown(tcp_fd_, SHUT_RDWR);
}

Json LiveClient::cmd(const std::string& type, const Json& params) {
  std::lock_guard lock(cmd_mu_);
  const std::string request = request_text(type, params);

  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool reused = tcp_fd_ >= 0;
    // Only a connection kept from an earlier command may have gone stale; a fresh one that
    // fails is a real failure and is never retried.
    const bool may_retry = attempt == 0 && reused;
    if (!reused && !connect_tcp()) throw std::runtime_error(kLiveUnreachable);

    ssize_t sent = send_nosignal(tcp_fd_, request.data(), request.size());
    if (sent != static_cast<ssize_t>(request.size())) {
      close_tcp();
      if (may_retry) continue;
      throw std::runtime_error(kLiveSendFailed);
    }

    // Bytes are received straight into `buffer`, whose size is working room ahead of the
    // `got` bytes received so far: no chunk is copied, and the room grows by doubling.
    std::string buffer;
    std::size_t got = 0;
    ReplyScanner scanner;
    bool retry = false;
    while (!retry) {
      if (buffer.size() - got < kLiveRecvChunk) buffer.resize(std::max(buffer.size() * 2, got + kLiveRecvChunk));
      ssize_t n = ::recv(tcp_fd_, buffer.data() + got, kLiveRecvChunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int err = errno;
        close_tcp();
        if (may_retry && got == 0 && (n == 0 || err == ECONNRESET || err == EPIPE)) {
          retry = true;
          continue;
        }
        throw std::runtime_error(n == 0 ? kLiveClosed : kLiveRecvTimeout);
      }
      got += static_cast<std::size_t>(n);
      const std::string_view reply(buffer.data(), got);
      if (scanner.feed(reply) == ReplyScanner::State::kTryParse) {
        Json parsed;
        bool complete = true;
        try {
          parsed = Json::parse(reply);
        } catch (const std::runtime_error&) {
          complete = false;  // not a whole value yet, or never will be: read on
        }
        if (complete) return result_of(parsed);
      }
      if (got > kLiveMaxReply) {
        close_tcp();
        throw std::runtime_error(kLiveTooLarge);
      }
    }
  }
  throw std::runtime_error(kLiveCommandFailed);
}

void LiveClient::send_smooth_udp(const std::string& target, const JsonArray& args) {
  if (udp_fd_ < 0) return;
  std::string datagram = encode_osc(target, args);
  ::sendto(udp_fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&udp_addr_),
           sizeof udp_addr_);
}

void LiveClient::enqueue_latest(const std::string& key, const std::string& type, Json params) {
  {
    std::lock_guard lock(queue_mu_);
    pending_[key] = {type, std::move(params)};
  }
  queue_cv_.notify_one();
}

void LiveClient::start_worker() {
  if (worker_.joinable()) return;
  worker_ = std::jthread([this](std::stop_token stop) { worker_loop(stop); });
}

void LiveClient::stop_worker() {
  if (!worker_.joinable()) return;
  worker_.request_stop();  // wakes the wait below through its stop callback
  worker_.join();
}

void LiveClient::worker_loop(std::stop_token stop) {
  while (true) {
    std::map<std::string, std::pair<std::string, Json>> batch;
    {
      std::unique_lock lock(queue_mu_);
      queue_cv_.wait(lock, stop, [this] { return !pending_.empty(); });
      if (stop.stop_requested()) return;
      batch.swap(pending_);
    }
    // std::map iterates in ascending byte order of the keys.
    for (auto& [key, command] : batch) {
      try {
        cmd(command.first, command.second);
      } catch (const std::exception&) {
        // A failed move is dropped; the control's next move tries again.
      }
    }
  }
}

}  // namespace corvalink
