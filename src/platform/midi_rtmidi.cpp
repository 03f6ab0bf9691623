// The MIDI backend on RtMidi: CoreMIDI on macOS, else the ALSA sequencer where the kernel has one,
// else a running JACK server; CORVALINK_MIDI_BACKEND=coremidi|alsa|jack forces one (off if unusable).
#include <RtMidi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>
#include <set>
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
  ~RtMidiBackend() override;

  // Creates the virtual source; false when the service refused.
  bool open_source(const std::string& source_name) {
    out_->setErrorCallback(&RtMidiBackend::on_error, this);
    failed_ = false;
    out_->openVirtualPort(source_name);
    return !failed_;
  }

  bool emit(const std::uint8_t* bytes, std::size_t count) override {
    std::lock_guard lock(mu_);
    if (!out_) return false;
    failed_ = false;
    out_->sendMessage(bytes, count);
    return !failed_;
  }

  // Removes the source and the client; later sends fail.
  void close() {
    std::lock_guard lock(mu_);
    out_.reset();
  }

 private:
  // Called on the thread of the failing call, which holds mu_.
  static void on_error(RtMidiError::Type type, const std::string&, void* self) {
    if (type == RtMidiError::DEBUG_WARNING) return;
    static_cast<RtMidiBackend*>(self)->failed_ = true;
  }

  std::mutex mu_;  // guards out_ against close() at process exit
  std::unique_ptr<RtMidiOut> out_;
  bool failed_ = false;
};

// Sources still open when the process ends, closed then (quick_exit included): JACK keeps a
// client that vanished without closing in its graph until a time-out, stalling its other clients.
class OpenSources {
 public:
  static OpenSources& get() {
    static auto* sources = new OpenSources;  // never destroyed: the exit hooks use it
    return *sources;
  }

  void add(RtMidiBackend* b) {
    std::call_once(hooks_, [] {
      std::atexit(close_all);
      std::at_quick_exit(close_all);
    });
    std::lock_guard lock(mu_);
    open_.insert(b);
  }

  void remove(RtMidiBackend* b) {
    std::lock_guard lock(mu_);
    open_.erase(b);
  }

 private:
  static void close_all() {
    OpenSources& s = get();
    std::lock_guard lock(s.mu_);
    for (RtMidiBackend* b : s.open_) b->close();
  }

  std::once_flag hooks_;
  std::mutex mu_;
  std::set<RtMidiBackend*> open_;
};

RtMidiBackend::~RtMidiBackend() {
  OpenSources::get().remove(this);
  close();
}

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

// The service forced by CORVALINK_MIDI_BACKEND; UNSPECIFIED when unset or not a known name.
RtMidi::Api forced_api() {
  const char* v = std::getenv("CORVALINK_MIDI_BACKEND");
  if (v == nullptr) return RtMidi::UNSPECIFIED;
  const std::string name = v;
  if (name == "coremidi") return RtMidi::MACOSX_CORE;
  if (name == "alsa") return RtMidi::LINUX_ALSA;
  if (name == "jack") return RtMidi::UNIX_JACK;
  return RtMidi::UNSPECIFIED;
}

// The one place the service is chosen. A forced service that is not usable means MIDI off.
RtMidi::Api choose_api(const std::string& client_name) {
  const RtMidi::Api forced = forced_api();
  if (forced != RtMidi::UNSPECIFIED) return usable(forced, client_name) ? forced : RtMidi::UNSPECIFIED;
  for (RtMidi::Api api : {RtMidi::MACOSX_CORE, RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}) {
    if (usable(api, client_name)) return api;
  }
  return RtMidi::UNSPECIFIED;
}

}  // namespace

std::unique_ptr<MidiBackend> open_midi_backend(const std::string& client_name,
                                               const std::string& source_name) {
  const RtMidi::Api api = choose_api(client_name);
  if (api == RtMidi::UNSPECIFIED) return nullptr;
  try {
    auto backend = std::make_unique<RtMidiBackend>(api, client_name);
    if (!backend->open_source(source_name)) return nullptr;
    OpenSources::get().add(backend.get());
    return backend;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace corvalink
