// CoreMidiOut: switches MIDI on or off once at construction, then emits packets one at a time.
#include "platform/midi_out.h"

#include <cstdlib>

#include "platform/midi_backend.h"

std::unique_ptr<CoreMidiOut> g_midi;

namespace {

constexpr const char* kClientName = "CorvalinkBridge";
constexpr std::size_t kMaxPacketBytes = 32;

// CORVALINK_NO_MIDI, or TESSARUNE_NO_MIDI when the first is unset, with exactly the value "1".
bool midi_disabled_by_env() {
  const char* v = std::getenv("CORVALINK_NO_MIDI");
  if (v == nullptr) v = std::getenv("TESSARUNE_NO_MIDI");
  return v != nullptr && std::string(v) == "1";
}

}  // namespace

CoreMidiOut::CoreMidiOut(const std::string& source_name) : name_(source_name) {
  // A source without a name would be invisible in most MIDI programs' menus: treat it as off.
  if (name_.empty() || midi_disabled_by_env()) return;
  backend_ = open_midi_backend(kClientName, name_);
  ready_ = backend_ != nullptr;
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
