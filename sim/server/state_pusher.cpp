// The state push loop: capture, compare, send, on a steady 50 ms schedule ended at once by the
// stop signal.
#include "sim/server/state_pusher.h"

#include "sim/push/push_messages.h"

namespace corvalink::sim {

void StatePusher::start() { thread_ = std::thread([this] { loop(); }); }

void StatePusher::stop() {
  stop_.request();
  if (thread_.joinable()) thread_.join();
}

void StatePusher::loop() {
  auto next = std::chrono::steady_clock::now();
  while (!stop_.requested()) {
    tick(next);
    next += kStatePushPeriod;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;  // after a stall, carry on at the rate rather than bursting
    if (stop_.wait_for(next - now)) break;
  }
}

void StatePusher::tick(std::chrono::steady_clock::time_point now) {
  for (const Json& m : sim_.take_queued_pushes()) socket_.send_to_loopback(port_, m.dump());
  if (sim_.pushes_held()) return;
  PushView view;
  sim_.read_set([&](const LiveSet& set, double clock) { view = capture_view(set, clock); });
  std::vector<Json> messages = change_messages(told_ ? &*told_ : nullptr, view);
  bool song_told = false;
  for (const Json& m : messages) song_told = song_told || m.at("t").as_string() == "song";
  if (!song_told && now - last_song_ >= kSongHeartbeat) {
    messages.push_back(song_message(view.song));
    song_told = true;
  }
  if (song_told) last_song_ = now;
  const bool sounding = !view.meters.silent();
  if (sounding || sounding_) messages.push_back(meters_message(view.meters));
  sounding_ = sounding;
  told_ = std::move(view);
  for (Json& m : messages) {
    for (const std::string& datagram : datagrams(std::move(m), next_seq_)) socket_.send_to_loopback(port_, datagram);
  }
}

}  // namespace corvalink::sim
