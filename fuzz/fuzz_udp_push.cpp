// Fuzzes the push listener with arbitrary datagrams, as any local program could send them:
// only a JSON object typed as one of the script's messages is relayed, exactly once, stamped as
// pushed state when it carries the transport, and the text clients receive reads back as the
// same object.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "json_reparse.h"
#include "live/activity.h"
#include "live/broadcaster.h"
#include "live/udp_push.h"

using namespace corvalink;

namespace {

constexpr double kNow = 42.5;  // the listener's clock, fixed so the stamp can be checked

class Recorder final : public Broadcaster {
 public:
  void broadcast(const Json& message) override { sent.push_back(message.dump()); }
  std::size_t client_count() override { return clients; }

  std::vector<std::string> sent;
  std::size_t clients = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The receive call cuts longer datagrams to this size before the listener sees them.
  const std::string_view datagram(reinterpret_cast<const char*>(data), std::min(size, kUdpPushMaxDatagram));
  Recorder out;
  out.clients = size % 2;  // with and without a connected client
  Activity activity;
  UdpPush listener(out, activity, [] { return 0; }, [] { return kNow; });
  listener.relay(datagram);

  std::optional<Json> object = pushed_object(datagram);
  if (!object) {
    if (!out.sent.empty() || activity.last_udp_push_ts.load() != 0.0) __builtin_trap();
    return 0;
  }
  const bool scripts_type = std::any_of(std::begin(kPushedTypes), std::end(kPushedTypes),
                                        [&](const char* t) { return object->at("t") == Json(t); });
  const double stamp = pushed_transport(*object) ? kNow : 0.0;
  if (!object->is_object() || !scripts_type || activity.last_udp_push_ts.load() != stamp) __builtin_trap();
  if (out.sent.size() != out.clients) __builtin_trap();
  if (out.clients == 0) return 0;

  // What a client reads from the relayed text is the pushed object.
  const std::string& text = out.sent.front();
  if (text != object->dump()) __builtin_trap();
  std::optional<Json> received = pushed_object(text);
  if (!received) __builtin_trap();
  as_reparsed(*object);
  if (received->dump() != object->dump()) __builtin_trap();
  return 0;
}
