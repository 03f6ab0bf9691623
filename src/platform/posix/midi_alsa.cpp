// ALSA for the MIDI backend: whether this kernel offers the sequencer device.
#include "platform/midi_backend.h"

#if defined(__LINUX_ALSA__)
#include <alsa/asoundlib.h>
#include <unistd.h>
#endif

namespace corvalink {

#if defined(__LINUX_ALSA__)

namespace {

constexpr const char* kSequencerDevice = "/dev/snd/seq";

void discard(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

bool alsa_sequencer_present() {
  // alsa-lib prints its failures on stderr; MIDI state shows in the readiness line.
  snd_lib_error_set_handler(discard);
  return ::access(kSequencerDevice, R_OK | W_OK) == 0;
}

#else

bool alsa_sequencer_present() { return false; }

#endif

}  // namespace corvalink
