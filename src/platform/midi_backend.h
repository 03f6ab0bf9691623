// The platform MIDI service behind CoreMidiOut: one client with one virtual source, or, where the
// system cannot create one (Windows), one existing output port. Exactly one backend file
// implements open_midi_backend; callers never see which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvalink {

class MidiBackend {
 public:
  virtual ~MidiBackend() = default;  // removes the source, then the client
  // Emits one MIDI packet from the source now; false when the service reported a failure.
  // Callers serialise calls.
  virtual bool emit(const std::uint8_t* bytes, std::size_t count) = 0;
};

// Creates the client and its virtual source; null when no MIDI service is usable. Silent.
// `forced` names the one service to use ("coremidi", "alsa", "jack"; off if it is unusable);
// empty, or a name not known, lets the backend take the first usable one. Windows has one service
// and ignores it.
// `port`: where midi_output_ports() lists ports, the exact name of the one to open instead of a
// source (null when none has it); ignored elsewhere.
std::unique_ptr<MidiBackend> open_midi_backend(const std::string& client_name, const std::string& source_name,
                                               const std::string& forced, const std::string& port);

// The names of the system's MIDI output ports, in its order, where the bridge cannot create a
// source of its own and must send to one of them (Windows); nullopt where it creates a source.
std::optional<std::vector<std::string>> midi_output_ports();

// Availability checks for the services a backend may choose between; each also mutes the
// service library's own console messages. False where the service is not built in.
bool alsa_sequencer_present();
bool jack_server_running(const std::string& client_name);

}  // namespace corvalink
