// The MIDI backend on WinMM: Windows lets no program create a MIDI source of its own, so the
// bridge opens an output port that exists (a loopback driver's, which the music program reads).
#include <windows.h>
#include <mmsystem.h>

#include "platform/midi_backend.h"
#include "platform/midi_port.h"
#include "platform/windows/wide_text.h"

namespace corvalink {

namespace {

class WinMmBackend final : public MidiBackend {
 public:
  explicit WinMmBackend(HMIDIOUT out) : out_(out) {}
  ~WinMmBackend() override {
    midiOutReset(out_);  // no note left hanging in the program that reads the port
    midiOutClose(out_);
  }
  WinMmBackend(const WinMmBackend&) = delete;
  WinMmBackend& operator=(const WinMmBackend&) = delete;

  // The bridge's packets are whole short messages; anything else is refused rather than sent as a
  // long message, which would need its buffer prepared and waited for.
  bool emit(const std::uint8_t* bytes, std::size_t count) override {
    const auto word = pack_short_midi(bytes, count);
    return word && midiOutShortMsg(out_, *word) == MMSYSERR_NOERROR;
  }

 private:
  HMIDIOUT out_;
};

std::vector<std::string> port_names() {
  std::vector<std::string> names;
  const UINT count = midiOutGetNumDevs();
  for (UINT id = 0; id < count; ++id) {
    MIDIOUTCAPSW caps{};
    // A port whose description cannot be read keeps its place with no name, so that indices stay
    // those of the system.
    names.push_back(midiOutGetDevCapsW(id, &caps, sizeof caps) == MMSYSERR_NOERROR ? win::narrow(caps.szPname) : "");
  }
  return names;
}

}  // namespace

std::unique_ptr<MidiBackend> open_midi_backend(const std::string&, const std::string&, const std::string&,
                                               const std::string& port) {
  if (port.empty()) return nullptr;
  const std::vector<std::string> names = port_names();
  for (UINT id = 0; id < names.size(); ++id) {
    if (names[id] != port) continue;
    HMIDIOUT out = nullptr;
    if (midiOutOpen(&out, id, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return nullptr;
    return std::make_unique<WinMmBackend>(out);
  }
  return nullptr;
}

std::optional<std::vector<std::string>> midi_output_ports() { return port_names(); }

}  // namespace corvalink
