// The platform MIDI service behind CoreMidiOut: one client with one virtual source.
// Exactly one backend file implements open_midi_backend; callers never see which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
// empty, or a name not known, lets the backend take the first usable one.
std::unique_ptr<MidiBackend> open_midi_backend(const std::string& client_name, const std::string& source_name,
                                               const std::string& forced);

// Availability checks for the services a backend may choose between; each also mutes the
// service library's own console messages. False where the service is not built in.
bool alsa_sequencer_present();
bool jack_server_running(const std::string& client_name);

}  // namespace corvalink
