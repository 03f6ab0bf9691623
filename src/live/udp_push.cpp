// The push listener on 127.0.0.1: one JSON object per datagram, of a kind the control script
// sends, relayed exactly as parsed.
#include "live/udp_push.h"

#include <exception>

#include "platform/listener.h"
#include "platform/socket.h"

namespace corvalink {

namespace {

bool is_pushed_type(const Json& type) {
  if (!type.is_string()) return false;
  for (const char* t : kPushedTypes) {
    if (type.as_string() == t) return true;
  }
  return false;
}

}  // namespace

std::optional<Json> pushed_object(std::string_view datagram) {
  try {
    Json value = Json::parse(datagram);
    if (value.is_object() && is_pushed_type(value.at("t"))) return value;
  } catch (const std::exception&) {
    // Not JSON: dropped like any other value that is not a pushed message.
  }
  return std::nullopt;
}

bool pushed_transport(const Json& message) { return message.at("t") == Json(kPushedSongType); }

UdpPush::UdpPush(Broadcaster& out, Activity& activity, PushSender sender, SteadyClock clock)
    : out_(out), activity_(activity), sender_(std::move(sender)), clock_(std::move(clock)) {}

UdpPush::~UdpPush() { stop(); }

bool UdpPush::start(int port) {
  if (fd_ >= 0) return true;
  // Without SO_REUSEADDR: Linux would let a second bridge bind the same port beside the first
  // and take its datagrams, where it must be refused and say so.
  const BoundSocket s =
      open_udp_receiver(kUdpPushHost, port, static_cast<int>(kUdpPushRecvTimeout.count()), false);
  if (s.fd < 0) return false;
  fd_ = s.fd;
  port_ = s.port;
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  return true;
}

void UdpPush::stop() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  close_socket(fd_);
  fd_ = -1;
  port_ = 0;
}

void UdpPush::relay(std::string_view datagram) {
  try {
    std::optional<Json> object = pushed_object(datagram);
    if (!object) return;
    if (pushed_transport(*object)) activity_.last_udp_push_ts.store(clock_());
    if (out_.client_count() > 0) out_.broadcast(*object);
  } catch (const std::exception&) {
    // A failed broadcast drops the client inside the hub; the next datagram goes on as usual.
  }
}

bool UdpPush::from_script(const sockaddr_in& from) const {
  const int port = sender_();
  return port != 0 && from.sin_family == AF_INET && ntohl(from.sin_addr.s_addr) == INADDR_LOOPBACK &&
         ntohs(from.sin_port) == port;
}

void UdpPush::run(std::stop_token stop) {
  char buf[kUdpPushMaxDatagram];
  while (!stop.stop_requested()) {
    sockaddr_in from{};
    const IoResult got = recv_datagram(fd_, buf, sizeof buf, from);
    // A time-out, an empty datagram or an error: just look at the stop request again.
    if (got.status != IoStatus::kData) continue;
    if (!from_script(from)) continue;
    relay(std::string_view(buf, got.count));
  }
}

}  // namespace corvalink
