// The push loop: a steady schedule (no drift from send time), ended at once by the stop signal.
#include "sim/server/pusher.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>

namespace corvalink::sim {

std::string push_payload(Json session) {
  std::string text = session.dump();
  if (text.size() <= kMaxPushDatagram) return text;
  session.get_object().erase("scenes");
  session.get_object().erase("return_tracks");
  return session.dump();
}

void Pusher::start() { thread_ = std::thread([this] { loop(); }); }

void Pusher::stop() {
  stop_.request();
  if (thread_.joinable()) thread_.join();
}

void Pusher::loop() {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port_));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / std::clamp(rate_hz_, 0.001, kMaxPushRate)));
  auto next = std::chrono::steady_clock::now();
  while (!stop_.requested()) {
    const std::string payload = push_payload(sim_.session_info());
    // Nobody listening is normal (the bridge may not run yet); the result is ignored.
    ::sendto(socket_.fd(), payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    next += period;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;  // after a stall, carry on at the rate rather than bursting
    if (stop_.wait_for(next - now)) break;
  }
}

}  // namespace corvalink::sim
