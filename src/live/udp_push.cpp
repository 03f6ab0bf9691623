// The push listener on 127.0.0.1: one JSON object per datagram, relayed exactly as parsed.
#include "live/udp_push.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "ws/hub.h"

std::atomic<double> g_last_udp_push_ts{0.0};

namespace {

// A bound datagram socket with the receive time-out set; -1 when it cannot be had.
int open_push_socket(int port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  set_recv_timeout(fd, static_cast<int>(kUdpPushRecvTimeout.count()));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, kUdpPushHost, &addr.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void relay(std::string_view datagram) {
  try {
    std::optional<Json> object = pushed_object(datagram);
    if (!object) return;
    g_last_udp_push_ts.store(steady_seconds());
    if (g_ws.count() > 0) g_ws.broadcast(*object);
  } catch (const std::exception&) {
    // A failed broadcast drops the client inside the hub; the next datagram goes on as usual.
  }
}

void run_udp_push(int fd) {
  char buf[kUdpPushMaxDatagram];
  while (g_running.load()) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) continue;  // time-out, interruption or error: just look at g_running again
    relay(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  ::close(fd);
}

}  // namespace

int udp_push_port(const EnvLookup& env) {
  auto v = env(kUdpPushPortVariable);
  return v ? std::atoi(v->c_str()) : kUdpPushPort;
}

std::optional<Json> pushed_object(std::string_view datagram) {
  try {
    Json value = Json::parse(datagram);
    if (value.is_object()) return value;
  } catch (const std::exception&) {
    // Not JSON: dropped like any other value that is not an object.
  }
  return std::nullopt;
}

void start_udp_push_thread(int port) {
  // Bound here, before the thread exists: a taken port costs no thread, and once start-up has
  // printed its readiness line the listener is already there.
  int fd = open_push_socket(port);
  if (fd < 0) return;
  std::thread(run_udp_push, fd).detach();
}
