// A pipe cannot be waited on with WSAPoll, so the wake is a datagram between two loopback UDP
// sockets: the reading one is what the waiter polls. A full buffer already means "woken".
#include "platform/wake_pipe.h"

#include <ws2tcpip.h>

#include "platform/listener.h"
#include "platform/socket.h"
#include "platform/windows/winsock.h"

namespace corvalink {

WakePipe::WakePipe() {
  const BoundSocket reader = open_udp_receiver("127.0.0.1", 0, 0);
  if (reader.fd < 0) return;
  const int writer = open_udp_sender();
  const sockaddr_in to = ipv4_address("127.0.0.1", reader.port);
  if (writer < 0 || ::connect(win::to_socket(writer), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close_socket(reader.fd);
    close_socket(writer);
    return;
  }
  read_fd_ = reader.fd;
  write_fd_ = writer;
}

WakePipe::~WakePipe() {
  close_socket(read_fd_);
  close_socket(write_fd_);
}

void WakePipe::notify() {
  if (write_fd_ < 0) return;
  const char byte = 1;
  ::send(win::to_socket(write_fd_), &byte, 1, 0);
}

void WakePipe::drain() {
  if (read_fd_ < 0) return;
  char sink[64];
  while (::recv(win::to_socket(read_fd_), sink, sizeof sink, 0) > 0) {
  }
}

}  // namespace corvalink
