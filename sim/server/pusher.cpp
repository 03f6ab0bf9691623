// The push loop: a steady schedule (no drift from send time), ended at once by the stop signal.
#include "sim/server/pusher.h"

#include <algorithm>
#include <chrono>

namespace corvalink::sim {

std::string push_payload(Json session) {
  std::string text = session.dump();
  if (text.size() <= kPushDatagramLimit) return text;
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
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / std::clamp(rate_hz_, 0.001, kMaxPushRate)));
  auto next = std::chrono::steady_clock::now();
  while (!stop_.requested()) {
    socket_.send_to_loopback(port_, push_payload(sim_.session_info()));
    next += period;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;  // after a stall, carry on at the rate rather than bursting
    if (stop_.wait_for(next - now)) break;
  }
}

}  // namespace corvalink::sim
