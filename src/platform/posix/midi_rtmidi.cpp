// The MIDI backend on RtMidi: CoreMIDI on macOS, else the ALSA sequencer where the kernel has one,
// else a running JACK server; a forced name (coremidi|alsa|jack) takes that one only (off if unusable).
#include <RtMidi.h>

#include <algorithm>
#include <exception>
#include <iostream>
#include <vector>

#include "platform/midi_backend.h"

namespace corvalink {

namespace {

// RtMidi reports a failed construction on std::cerr before an error callback can be installed;
// the bridge shows MIDI state in its readiness line instead. Used only at start-up.
class CerrMuted {
 public:
  CerrMuted() : saved_(std::cerr.rdbuf(nullptr)) {}
  ~CerrMuted() { std::cerr.rdbuf(saved_); }
  CerrMuted(const CerrMuted&) = delete;
  CerrMuted& operator=(const CerrMuted&) = delete;

 private:
  std::streambuf* saved_;
};

class RtMidiBackend final : public MidiBackend {
 public:
  RtMidiBackend(RtMidi::Api api, const std::string& client_name) {
    CerrMuted muted;
    out_ = std::make_unique<RtMidiOut>(api, client_name);
  }

  // Creates the virtual source; false when the service refused.
  bool open_source(const std::string& source_name) {
    out_->setErrorCallback(&RtMidiBackend::on_error, this);
    failed_ = false;
    out_->openVirtualPort(source_name);
    return !failed_;
  }

  bool emit(const std::uint8_t* bytes, std::size_t count) override {
    failed_ = false;
    out_->sendMessage(bytes, count);
    return !failed_;
  }

 private:
  // Called on the thread of the failing call.
  static void on_error(RtMidiError::Type type, const std::string&, void* self) {
    if (type == RtMidiError::DEBUG_WARNING) return;
    static_cast<RtMidiBackend*>(self)->failed_ = true;
  }

  std::unique_ptr<RtMidiOut> out_;  // its destruction removes the source and the client
  bool failed_ = false;
};

bool compiled_in(RtMidi::Api api) {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  return std::find(apis.begin(), apis.end(), api) != apis.end();
}

bool usable(RtMidi::Api api, const std::string& client_name) {
  if (!compiled_in(api)) return false;
  switch (api) {
    case RtMidi::MACOSX_CORE:
      return true;
    case RtMidi::LINUX_ALSA:
      return alsa_sequencer_present();
    case RtMidi::UNIX_JACK:
      return jack_server_running(client_name);
    default:
      return false;
  }
}

// The service a name forces; UNSPECIFIED when empty or not a known name.
RtMidi::Api forced_api(const std::string& name) {
  if (name == "coremidi") return RtMidi::MACOSX_CORE;
  if (name == "alsa") return RtMidi::LINUX_ALSA;
  if (name == "jack") return RtMidi::UNIX_JACK;
  return RtMidi::UNSPECIFIED;
}

// The one place the service is chosen. A forced service that is not usable means MIDI off.
RtMidi::Api choose_api(const std::string& client_name, const std::string& forced_name) {
  const RtMidi::Api forced = forced_api(forced_name);
  if (forced != RtMidi::UNSPECIFIED) return usable(forced, client_name) ? forced : RtMidi::UNSPECIFIED;
  for (RtMidi::Api api : {RtMidi::MACOSX_CORE, RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
    if (usable(api, client_name)) return api;
  }
  return RtMidi::UNSPECIFIED;
}

}  // namespace

// The bridge always creates its own source here, so the port setting names nothing.
std::unique_ptr<MidiBackend> open_midi_backend(const std::string& client_name, const std::string& source_name,
                                               const std::string& forced, const std::string&) {
  const RtMidi::Api api = choose_api(client_name, forced);
  if (api == RtMidi::UNSPECIFIED) return nullptr;
  try {
    auto backend = std::make_unique<RtMidiBackend>(api, client_name);
    if (!backend->open_source(source_name)) return nullptr;
    return backend;
  } catch (const std::exception&) {
    return nullptr;
  }
}

std::optional<std::vector<std::string>> midi_output_ports() { return std::nullopt; }

}  // namespace corvalink
