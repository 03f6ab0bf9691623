// Writes the short sample files that the simulator's audio clips point at, in the WAV layouts the
// bridge's waveform reader meets in real sets (integer and float samples, stereo, extensible
// headers, extra chunks), so that each layout can be put behind a clip by name.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvalink::sim {

inline constexpr int kWavSampleRate = 44100;
inline constexpr double kWavMaxSeconds = 2.0;  // keeps start-up quick for sets with many clips
inline constexpr double kWavPeak = 0.8;        // of full scale, the left (or only) channel's peak
// The right channel carries the same sine at this fraction of the left's level, so a reader that
// takes the wrong channel of a stereo file draws a visibly smaller waveform.
inline constexpr double kWavRightLevel = 0.25;

enum class WavSample { kPcm16, kPcm24, kPcm32, kFloat32 };

// Where an odd-sized "LIST"/"INFO" chunk goes, if anywhere.
enum class WavListChunk { kNone, kBeforeFmt, kBeforeData };

struct WavFormat {
  WavSample sample = WavSample::kPcm16;
  int channels = 1;         // 1 or 2
  bool extensible = false;  // format tag 0xFFFE, a 40-byte "fmt " chunk naming the sub-format
  WavListChunk list = WavListChunk::kNone;
};

// The layouts a set description can name for a clip ("pcm16", "float32_extensible", ...).
struct NamedWavFormat {
  std::string_view name;
  WavFormat format;
};
std::span<const NamedWavFormat> wav_formats();
std::optional<WavFormat> wav_format_named(std::string_view name);

// Writes a RIFF/WAVE file in `format`: a sine at `frequency_hz` lasting `seconds` (capped at
// kWavMaxSeconds), with a decay on every beat of `tempo` so that its waveform has shape.
// Returns false when the file cannot be written.
bool write_sine_wav(const std::string& path, double frequency_hz, double seconds, double tempo,
                    const WavFormat& format = {});

}  // namespace corvalink::sim
