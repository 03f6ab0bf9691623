// Receive loop of the smooth-device input; malformed datagrams are counted and dropped.
#include "sim/server/osc_input.h"

#include <poll.h>
#include <sys/socket.h>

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
    pollfd p{socket_.fd(), POLLIN, 0};
    if (::poll(&p, 1, kPollMs) <= 0) continue;
    const ssize_t n = ::recv(socket_.fd(), buf, sizeof buf, 0);
    if (n < 0) continue;
    auto message = decode_osc(buf, static_cast<std::size_t>(n));
    if (!message) {
      sim_.note_malformed_datagram();
      continue;
    }
    sim_.apply_osc(*message);
  }
}

}  // namespace corvalink::sim
