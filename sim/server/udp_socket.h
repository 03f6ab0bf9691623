// A UDP socket bound to 127.0.0.1, closed at destruction; shared by the OSC input and the pusher.
#pragma once

#include <string_view>

namespace corvalink::sim {

class UdpSocket {
 public:
  UdpSocket();  // throws std::runtime_error
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds 127.0.0.1:`port` (0: the system chooses); returns the bound port or throws.
  int bind(int port);
  int fd() const { return fd_; }
  // One datagram to 127.0.0.1:`port`, without waiting; nobody listening there is normal (the
  // bridge may not run yet), so the outcome is not reported.
  void send_to_loopback(int port, std::string_view payload) const;

 private:
  int fd_ = -1;
};

}  // namespace corvalink::sim
