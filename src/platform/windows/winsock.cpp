// Winsock start-up and the set-up every new socket gets.
#include "platform/windows/winsock.h"

#include <mswsock.h>

#include <climits>

namespace corvalink::win {

bool start_winsock() {
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

int adopt_socket(SOCKET s, bool udp) {
  if (s == INVALID_SOCKET) return -1;
  if (s > static_cast<SOCKET>(INT_MAX)) {
    closesocket(s);
    return -1;
  }
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  if (udp) {
    // Windows reports an earlier datagram's "port unreachable" as WSAECONNRESET on the next
    // receive; a listener whose sender is not up yet must not see that as an error.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
  }
  return static_cast<int>(s);
}

int socket_timeout_ms(int fd, int option) {
  DWORD ms = 0;
  int len = sizeof ms;
  if (getsockopt(to_socket(fd), SOL_SOCKET, option, reinterpret_cast<char*>(&ms), &len) != 0) return 0;
  return static_cast<int>(ms);
}

}  // namespace corvalink::win
