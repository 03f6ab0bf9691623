// Loopback UDP socket setup.
#include "sim/server/udp_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/listener.h"

namespace corvalink::sim {

UdpSocket::UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
}

UdpSocket::~UdpSocket() { ::close(fd_); }

int UdpSocket::bind(int port) {
  // No address reuse: a port that something else holds is refused, not shared.
  const BoundSocket s = open_udp_receiver("127.0.0.1", port, 0, false);
  if (s.fd < 0) {
    throw std::runtime_error("cannot bind UDP 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno));
  }
  ::close(fd_);
  fd_ = s.fd;
  return s.port;
}

void UdpSocket::send_to_loopback(int port, std::string_view payload) const {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd_, payload.data(), payload.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace corvalink::sim
