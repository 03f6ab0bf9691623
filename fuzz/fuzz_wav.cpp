// Fuzzes the waveform reader with arbitrary bytes, as a sample file on disk could hold them.
#include <cstddef>
#include <cstdint>

#include "api/peaks.h"

using namespace corvalink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemorySource source(data, size);
  extract_audio_peaks(source, kClipPeakCount);
  return 0;
}
