// CoreMidiOut: the bridge's virtual MIDI source ("Corvalink MIDI"), for on-screen keys and pads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvalink {

class MidiBackend;

class CoreMidiOut {
 public:
  // An empty name switches MIDI off; so does a platform without a MIDI service. `backend` forces
  // one service by name (see open_midi_backend); empty: the first usable.
  explicit CoreMidiOut(const std::string& source_name, const std::string& backend = "");
  ~CoreMidiOut();
  CoreMidiOut(const CoreMidiOut&) = delete;
  CoreMidiOut& operator=(const CoreMidiOut&) = delete;

  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }

  // Sends one message of `kind` ("note_on", "note_off", "cc", "pc", "pb", "panic"); false when
  // MIDI is off or the kind is unknown.
  bool send_msg(const std::string& kind, int ch, int d1, int d2);

 private:
  // Emits one packet; refuses an empty or oversized run, a null pointer, or MIDI off.
  bool send_bytes(const std::uint8_t* bytes, std::size_t count);

  std::unique_ptr<MidiBackend> backend_;  // null while MIDI is off; written only in the constructor
  bool ready_ = false;
  std::string name_;
  std::mutex send_mu_;  // one packet at a time
};

// The bytes `send_msg` sends for a message: one entry per MIDI packet; empty for an unknown kind.
std::vector<std::vector<std::uint8_t>> midi_messages(const std::string& kind, int ch, int d1, int d2);

}  // namespace corvalink
