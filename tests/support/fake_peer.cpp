// Fake peers on loopback for link tests.
#include "support/fake_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "json/json.h"
#include "live/live_hello.h"
#include "platform/socket.h"
#include "support/live_secret.h"

using namespace corvalink;

namespace testsupport {

namespace {

int bind_loopback(int type, int& port) {
  int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind");
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

bool wait_readable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

}  // namespace

std::optional<std::string> PeerConnection::read_request(std::chrono::milliseconds timeout) {
  std::optional<std::string> req = take_request(timeout);
  if (req) owner_->record(*req);
  return req;
}

bool PeerConnection::answer_opening(int push_port) {
  auto type_of = [](const std::optional<std::string>& req) {
    return req ? Json::parse(*req).at("type").as_string_or("") : std::string();
  };
  const std::optional<std::string> hello = take_request(10s);
  if (type_of(hello) != live_hello::kHello) return false;
  const std::string challenge = live_challenge();
  send(Json(JsonObject{{"result", JsonObject{{live_hello::kChallengeKey, challenge}, {live_hello::kProtocolKey, 1}}},
                       {"status", "success"}})
           .dump());
  const std::optional<std::string> prove = take_request(10s);
  if (type_of(prove) != live_hello::kProve) return false;
  const Json proof = Json::parse(*prove).at("params").at(live_hello::kProofKey);
  if (!proof.is_string() || proof.as_string() != live_proof(kTestLiveSecret, challenge)) {
    send(Json(JsonObject{{"message", live_hello::wrong_secret_text("the test's secret")}, {"status", "error"}}).dump());
    return false;
  }
  return send(Json(JsonObject{{"result", JsonObject{{live_hello::kPushPortKey, push_port}}}, {"status", "success"}}).dump());
}

std::optional<std::string> PeerConnection::take_request(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[8192];
  while (true) {
    // The bridge sends compact objects with no delimiter: a request ends where it parses.
    for (std::size_t end = pending_.find('}'); end != std::string::npos; end = pending_.find('}', end + 1)) {
      try {
        Json::parse(pending_.substr(0, end + 1));
        std::string req = pending_.substr(0, end + 1);
        pending_.erase(0, end + 1);
        return req;
      } catch (const std::exception&) {
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_readable(fd_, left)) return std::nullopt;
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

bool PeerConnection::send(const std::string& bytes) { return send_all(fd_, bytes); }

void PeerConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FakePeer::FakePeer(Script script, Opening opening, int push_port)
    : script_(std::move(script)), opening_(opening), push_port_(push_port) {
  listen_fd_ = bind_loopback(SOCK_STREAM, port_);
  ::listen(listen_fd_, 16);
  thread_ = std::thread(&FakePeer::serve, this);
}

FakePeer::~FakePeer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
}

void FakePeer::serve() {
  while (!stopping_) {
    if (!wait_readable(listen_fd_, 100ms)) continue;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    PeerConnection conn(fd, this);
    int index = connections_.fetch_add(1);
    if (opening_ == Opening::kNone || conn.answer_opening(push_port_)) script_(conn, index);
    conn.close();
  }
}

std::vector<std::string> FakePeer::requests() {
  std::lock_guard lock(mu_);
  return requests_;
}

void FakePeer::record(const std::string& request) {
  std::lock_guard lock(mu_);
  requests_.push_back(request);
}

FakePeer::Script answer_all(const std::string& result_json) {
  return [result_json](PeerConnection& c, int) {
    while (c.read_request()) c.send("{\"status\":\"success\",\"result\":" + result_json + "}\n");
  };
}

UdpReceiver::UdpReceiver() { fd_ = bind_loopback(SOCK_DGRAM, port_); }

UdpReceiver::~UdpReceiver() { ::close(fd_); }

std::optional<std::string> UdpReceiver::receive(std::chrono::milliseconds timeout) {
  if (!wait_readable(fd_, timeout)) return std::nullopt;
  char buf[65536];
  ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace testsupport
