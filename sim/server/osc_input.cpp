// Receive loop of the smooth-device input; malformed datagrams are counted and dropped.
#include "sim/server/osc_input.h"

#include "platform/socket.h"
#include "platform/socket_wait.h"
#include "sim/server/osc.h"

namespace corvalink::sim {

namespace {

constexpr int kPollMs = 200;  // how often the loop looks at the stop flag

}  // namespace

void OscInput::start() { thread_ = std::thread([this] { loop(); }); }

void OscInput::stop() {
  stop_.request();
  if (thread_.joinable()) thread_.join();
}

void OscInput::loop() {
  // One byte more than the largest accepted datagram, so that a longer one shows as too long
  // instead of being cut to a size that might decode.
  unsigned char buf[kMaxOscDatagram + 1];
  while (!stop_.requested()) {
    if (wait_readable(socket_.fd(), kPollMs) != Ready::kYes) continue;
    const IoResult got = recv_nowait(socket_.fd(), reinterpret_cast<char*>(buf), sizeof buf);
    // An empty datagram reads as kClosed; it is decoded (and refused) like any other.
    if (got.status != IoStatus::kData && got.status != IoStatus::kClosed) continue;
    auto message = decode_osc(buf, got.count);
    if (!message) {
      sim_.note_malformed_datagram();
      continue;
    }
    sim_.apply_osc(*message);
  }
}

}  // namespace corvalink::sim
