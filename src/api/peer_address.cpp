// getpeername, formatted with inet_ntop.
#include "api/peer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace corvalink {

std::string peer_address(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "";
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = nullptr;
  if (addr.ss_family == AF_INET) raw = &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr;
  if (addr.ss_family == AF_INET6) raw = &reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr;
  if (!raw || !inet_ntop(addr.ss_family, raw, text, sizeof text)) return "";
  return text;
}

}  // namespace corvalink
