// Writes the short sample files that the simulator's audio clips point at.
#pragma once

#include <string>

namespace corvalink::sim {

inline constexpr int kWavSampleRate = 44100;
inline constexpr double kWavMaxSeconds = 2.0;  // keeps start-up quick for sets with many clips

// Writes a 16-bit PCM mono RIFF/WAVE file: a sine at `frequency_hz` lasting `seconds` (capped at
// kWavMaxSeconds), with a decay on every beat of `tempo` so that its waveform has shape.
// Returns false when the file cannot be written.
bool write_sine_wav(const std::string& path, double frequency_hz, double seconds, double tempo);

}  // namespace corvalink::sim
