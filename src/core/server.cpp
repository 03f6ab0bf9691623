// Accept loop. The signal handler only shuts the listening socket down (which wakes accept);
// closing it is left to this loop so that its descriptor number cannot be reused under accept.
#include "core/server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "core/config.h"
#include "http/connection.h"

int open_listener(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, kListenBacklog) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  g_listen_fd.store(fd);
  return ntohs(addr.sin_port);
}

void run_accept_loop() {
  const int listen_fd = g_listen_fd.load();
  while (g_running.load()) {
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (g_active_clients.fetch_add(1) >= kMaxClients) {
      g_active_clients.fetch_sub(1);
      ::close(fd);
      continue;
    }
    std::thread(handle_client, fd).detach();
  }
  g_listen_fd.store(-1);
  ::close(listen_fd);
}
