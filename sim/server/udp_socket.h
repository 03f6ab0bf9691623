// A UDP socket bound to 127.0.0.1, closed at destruction; shared by the OSC input and the pusher.
#pragma once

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

 private:
  int fd_ = -1;
};

}  // namespace corvalink::sim
