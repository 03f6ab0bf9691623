// CoreMidiOut: the bridge's virtual MIDI source ("Corvalink MIDI"), or on Windows the existing
// output port the user names, for on-screen keys and pads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvalink {

class MidiBackend;

class CoreMidiOut {
 public:
  // An empty name switches MIDI off; so does a platform without a MIDI service. `backend` forces
  // one service by name (see open_midi_backend); empty: the first usable. `port` names the output
  // port where the system cannot create a source (see match_midi_port); MIDI is off when it names
  // none. Silent: what the user should know is in notice().
  explicit CoreMidiOut(const std::string& source_name, const std::string& backend = "",
                       const std::string& port = "");
  ~CoreMidiOut();
  CoreMidiOut(const CoreMidiOut&) = delete;
  CoreMidiOut& operator=(const CoreMidiOut&) = delete;

  bool ready() const { return ready_; }
  // The source's name, or once an existing port is open, that port's.
  const std::string& name() const { return name_; }
  // Where MIDI goes to an existing port: its name, empty while MIDI is off; nullopt where the
  // bridge makes its own source.
  const std::optional<std::string>& port() const { return port_; }
  // One line for the log when MIDI is off for want of a port setting that matches; else empty.
  const std::string& notice() const { return notice_; }

  // Sends one message of `kind` ("note_on", "note_off", "cc", "pc", "pb", "panic"); false when
  // MIDI is off or the kind is unknown.
  bool send_msg(const std::string& kind, int ch, int d1, int d2);

 private:
  // Emits one packet; refuses an empty or oversized run, a null pointer, or MIDI off.
  bool send_bytes(const std::uint8_t* bytes, std::size_t count);

  std::unique_ptr<MidiBackend> backend_;  // null while MIDI is off; written only in the constructor
  bool ready_ = false;
  std::string name_;
  std::optional<std::string> port_;
  std::string notice_;
  std::mutex send_mu_;  // one packet at a time
};

// The bytes `send_msg` sends for a message: one entry per MIDI packet; empty for an unknown kind.
std::vector<std::vector<std::uint8_t>> midi_messages(const std::string& kind, int ch, int d1, int d2);

}  // namespace corvalink
