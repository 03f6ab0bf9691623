// CoreMidiOut: switches MIDI on or off once at construction, then emits packets one at a time.
#include "platform/midi_out.h"

#include "platform/midi_backend.h"
#include "platform/midi_port.h"

namespace corvalink {

namespace {

constexpr const char* kClientName = "CorvalinkBridge";
constexpr std::size_t kMaxPacketBytes = 32;

}  // namespace

CoreMidiOut::CoreMidiOut(const std::string& source_name, const std::string& backend, const std::string& port)
    : name_(source_name) {
  const auto ports = midi_output_ports();
  if (ports) port_.emplace();
  // A source without a name would be invisible in most MIDI programs' menus: treat it as off.
  if (name_.empty()) return;
  if (!ports) {
    backend_ = open_midi_backend(kClientName, name_, backend, "");
    ready_ = backend_ != nullptr;
    return;
  }
  const auto index = match_midi_port(*ports, port);
  if (!index) {
    notice_ = midi_port_notice(*ports, port);
    return;
  }
  const std::string& chosen = (*ports)[*index];
  backend_ = open_midi_backend(kClientName, name_, backend, chosen);
  ready_ = backend_ != nullptr;
  if (!ready_) {
    notice_ = "MIDI off: the MIDI output port \"" + chosen + "\" would not open (another program may hold it)";
    return;
  }
  name_ = chosen;
  *port_ = chosen;
}

CoreMidiOut::~CoreMidiOut() = default;

bool CoreMidiOut::send_bytes(const std::uint8_t* bytes, std::size_t count) {
  if (count == 0 || count > kMaxPacketBytes || bytes == nullptr || !ready_) return false;
  std::lock_guard lock(send_mu_);
  return backend_->emit(bytes, count);
}

bool CoreMidiOut::send_msg(const std::string& kind, int ch, int d1, int d2) {
  if (!ready_) return false;
  const auto packets = midi_messages(kind, ch, d1, d2);
  bool ok = false;
  for (const auto& p : packets) ok = send_bytes(p.data(), p.size());
  return ok;
}

}  // namespace corvalink
