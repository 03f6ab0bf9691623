// Waveform peaks of an audio clip's sample file, for drawing it on a phone: uncompressed
// RIFF/WAVE, first channel only, a fixed number of peaks normalised to the loudest. Reads only
// the parts of the file the scan looks at, never the whole sample data at once.
#pragma once

#include <cstdint>
#include <string>

#include "json/json.h"
#include "platform/file_reader.h"

namespace corvalink {

inline constexpr int kClipPeakCount = 120;  // peaks attached to every audio clip answer
// Only the first 32 MiB of sample data are looked at (about 3 minutes of 16-bit stereo 44.1 kHz).
inline constexpr std::uint64_t kPeakMaxDataBytes = 32ull << 20;
// Frames sampled per peak: the stretch is sampled every (stretch / 128) frames.
inline constexpr std::uint64_t kPeakSamplesPerBin = 128;
// Real files hold a handful of chunks before their samples; a file that is nothing but empty
// chunks is refused rather than walked to its end.
inline constexpr int kPeakMaxChunks = 1024;

// An array of `count` values in [0, 1] with at most three decimals (1 is the loudest peak), or
// null when the bytes are not a usable WAVE file. Never throws for any input.
Json extract_audio_peaks(ByteSource& source, int count);

// The same for the file at `path`; null when it cannot be opened.
Json extract_audio_peaks_native(const std::string& path, int count);

}  // namespace corvalink
