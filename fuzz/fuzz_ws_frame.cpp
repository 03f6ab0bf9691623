// libFuzzer target for the WebSocket client frame decoder: any byte stream, cut into reads of
// fuzzer-chosen sizes, decodes without reading out of bounds; every message delivered is valid
// UTF-8 within the size limit; a close answer carries no code or a two-byte one; and the events
// do not depend on how the stream was cut into reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "json/utf8.h"
#include "ws/frame_reader.h"

using namespace corvalink;

namespace {

// A small limit makes the oversize paths reachable with short inputs.
constexpr std::size_t kFuzzMaxMessage = 512;

struct Seen {
  WsEvent::Kind kind;
  std::string payload;
  bool operator==(const Seen&) const = default;
};

// Decodes `stream` as the session does: bytes arrive `step` at a time, each frame is decoded as
// soon as it is whole. Stops after a close.
std::vector<Seen> run(std::string_view stream, std::size_t step) {
  WsFrameReader reader(kFuzzMaxMessage);
  std::vector<Seen> seen;
  std::size_t arrived = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t consumed = 0;
    // A fresh copy, so ASan sees any read past what has arrived.
    const std::string window(stream.substr(start, arrived - start));
    WsEvent e = reader.next(window, consumed);
    if (e.kind == WsEvent::Kind::kNeedMore) {
      if (consumed != 0) std::abort();
      if (arrived == stream.size()) return seen;
      arrived = std::min(stream.size(), arrived + step);
      continue;
    }
    if (consumed > window.size()) std::abort();
    start += consumed;
    if (e.kind == WsEvent::Kind::kText && (!utf8_valid(e.payload) || e.payload.size() > kFuzzMaxMessage)) std::abort();
    if (e.kind == WsEvent::Kind::kClose && e.payload.size() != 0 && e.payload.size() != 2) std::abort();
    if (e.kind == WsEvent::Kind::kPing && e.payload.size() > kWsMaxControlPayload) std::abort();
    if (e.kind != WsEvent::Kind::kNone) seen.push_back({e.kind, std::move(e.payload)});
    if (seen.size() && seen.back().kind == WsEvent::Kind::kClose) return seen;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the read size; the rest is the stream from the client.
  const std::size_t step = 1 + data[0] % 64;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A frame is decoded only when whole, and a bad head is judged when its own bytes are in,
  // so reads of any size give the same events as the whole stream at once.
  if (run(stream, step) != run(stream, stream.size() + 1)) std::abort();
  return 0;
}
