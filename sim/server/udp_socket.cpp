// Loopback UDP socket setup.
#include "sim/server/udp_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace corvalink::sim
