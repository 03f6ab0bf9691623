// Load driver for the realtime paths, printing p50/p99 latencies:
//  (a) fast path: a WebSocket client sends "vol" moves as fast as it can; time until the OSC
//      datagram (smooth device present) or the Live command (worker) arrives, next to a raw
//      loopback UDP hop, the physical limit;
//  (b) fan-out: 100 WebSocket clients on loopback, broadcasts at 20 per second; time until the
//      last client has the frame.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "json/json.h"
#include "live/osc.h"
#include "support/bridge.h"
#include "support/fake_peer.h"
#include "support/sim_client.h"
#include "support/ws_client.h"
#include "ws/hub.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

constexpr int kMoves = 2000;
constexpr int kFanoutClients = 100;
constexpr int kBroadcasts = 100;
constexpr auto kBroadcastPeriod = std::chrono::milliseconds(50);  // 20 per second

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void report(const char* name, std::vector<double> us) {
  if (us.empty()) {
    std::printf("%-44s no samples\n", name);
    return;
  }
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * static_cast<double>(us.size())))]; };
  std::printf("%-44s n=%-5zu p50=%8.1f us  p99=%8.1f us\n", name, us.size(), at(0.50), at(0.99));
}

std::string vol_message(int k) {
  return R"({"t":"vol","i":0,"v":)" + std::to_string(k / 100000.0) + "}";
}

// The raw hop: one datagram from one loopback socket to another.
std::vector<double> raw_udp_hop() {
  UdpReceiver rx;
  int tx = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(rx.port()));
  const std::string d = encode_osc("vol", {Json(0), Json(0.5)});
  std::vector<double> us;
  for (int k = 0; k < kMoves; ++k) {
    auto t0 = Clock::now();
    ::sendto(tx, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (rx.receive()) us.push_back(micros(Clock::now() - t0));
  }
  ::close(tx);
  return us;
}

// Moves through the bridge, smooth mode: the simulator holds the smooth device, so the first
// snapshot switches the bridge to datagrams, which go to our receiver.
std::vector<double> smooth_path() {
  SimProcess sim({"--set", "demo", "--smooth-device"});
  UdpReceiver device;
  Bridge bridge{BridgeOptions{.env = {{"ABLETON_PORT", std::to_string(sim.tcp_port())},
                                      {"ABLETON_UDP_PORT", std::to_string(device.port())}}}};
  if (bridge.get("/api/state").status != 200) return {};
  WsTestClient ws(bridge.port(), "/ws");
  std::vector<double> us;
  for (int k = 1; k <= kMoves; ++k) {
    auto t0 = Clock::now();
    ws.send_text(vol_message(k));
    if (device.receive(std::chrono::milliseconds(500))) us.push_back(micros(Clock::now() - t0));
  }
  return us;
}

// Moves through the bridge, worker mode: time until the command reaches Live. Like the smooth
// run, each move waits for the previous one to arrive, so the figure is latency, not queueing.
std::vector<double> worker_path() {
  std::mutex mu;
  std::condition_variable arrived;
  int arrivals = 0;
  FakePeer live([&](PeerConnection& conn, int) {
    while (conn.read_request()) {
      {
        std::lock_guard lock(mu);
        ++arrivals;
      }
      arrived.notify_one();
      conn.send(R"({"result":{}})");
    }
  });
  Bridge bridge{BridgeOptions{.env = {{"ABLETON_PORT", std::to_string(live.port())}}}};
  WsTestClient ws(bridge.port(), "/ws");
  std::vector<double> us;
  for (int k = 1; k <= kMoves; ++k) {
    std::unique_lock lock(mu);
    const int before = arrivals;
    auto t0 = Clock::now();
    ws.send_text(vol_message(k));
    if (arrived.wait_for(lock, std::chrono::milliseconds(500), [&] { return arrivals > before; })) {
      us.push_back(micros(Clock::now() - t0));
    }
  }
  return us;
}

// In-process hub with kFanoutClients loopback TCP clients read by one poll loop.
std::vector<double> fanout() {
  int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(lfd, kFanoutClients);
  socklen_t len = sizeof addr;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len);

  WsHub hub;
  std::vector<int> clients, servers;
  for (int i = 0; i < kFanoutClients; ++i) {
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int s = ::accept(lfd, nullptr, nullptr);
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    clients.push_back(c);
    servers.push_back(s);
    hub.add(s);
  }

  // Each broadcast is a small session-info-like message; the reader counts complete frames.
  Json msg = Json::parse(R"({"current_song_time":12.5,"is_playing":true,"t":"session","tempo":120})");
  const std::size_t frame_size = WsHub::encode_frame(msg.dump(), kWsOpText).size();
  std::vector<double> us;
  std::vector<pollfd> fds;
  for (int c : clients) fds.push_back({c, POLLIN, 0});
  std::vector<std::size_t> got(clients.size(), 0);
  char buf[4096];
  for (int b = 0; b < kBroadcasts; ++b) {
    auto t0 = Clock::now();
    hub.broadcast(msg);
    std::size_t done = 0;
    std::fill(got.begin(), got.end(), 0);
    while (done < clients.size()) {
      if (::poll(fds.data(), fds.size(), 1000) <= 0) break;
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
        if (n <= 0) continue;
        got[i] += static_cast<std::size_t>(n);
        if (got[i] == frame_size) ++done;
      }
    }
    us.push_back(micros(Clock::now() - t0));
    std::this_thread::sleep_until(t0 + kBroadcastPeriod);
  }
  for (int fd : clients) ::close(fd);
  for (int fd : servers) ::close(fd);
  ::close(lfd);
  return us;
}

}  // namespace

int main() {
  report("raw loopback UDP hop", raw_udp_hop());
  report("vol -> smooth datagram (through the bridge)", smooth_path());
  report("vol -> Live command via worker", worker_path());
  report("broadcast to 100 clients, last delivery", fanout());
  return 0;
}
