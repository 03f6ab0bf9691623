// Loopback UDP socket setup.
#include "sim/server/udp_socket.h"

#include <stdexcept>
#include <string>

#include "platform/listener.h"
#include "platform/socket.h"

namespace corvalink::sim {

namespace {

constexpr const char* kLoopback = "127.0.0.1";

}  // namespace

UdpSocket::UdpSocket() : fd_(open_udp_sender()) {
  if (fd_ < 0) throw std::runtime_error("socket: " + last_socket_error());
}

UdpSocket::~UdpSocket() { close_socket(fd_); }

int UdpSocket::bind(int port) {
  // No address reuse: a port that something else holds is refused, not shared.
  const BoundSocket s = open_udp_receiver(kLoopback, port, 0, false);
  if (s.fd < 0) {
    throw std::runtime_error(std::string("cannot bind UDP ") + kLoopback + ":" + std::to_string(port) + ": " + last_socket_error());
  }
  close_socket(fd_);
  fd_ = s.fd;
  return s.port;
}

void UdpSocket::send_to_loopback(int port, std::string_view payload) const {
  send_datagram(fd_, ipv4_address(kLoopback, port), payload);
}

}  // namespace corvalink::sim
