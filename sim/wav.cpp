// RIFF/WAVE writer: header fields little-endian, one "fmt " chunk and one "data" chunk.
#include "sim/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <vector>

namespace corvalink::sim {

namespace {

constexpr int kBitsPerSample = 16;
constexpr int kChannels = 1;
constexpr double kAmplitude = 0.8;  // of full scale, leaving headroom

void put16(std::vector<char>& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::vector<char>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void put_tag(std::vector<char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

bool write_sine_wav(const std::string& path, double frequency_hz, double seconds, double tempo) {
  seconds = std::clamp(seconds, 0.01, kWavMaxSeconds);
  const auto frames = static_cast<std::uint32_t>(seconds * kWavSampleRate);
  const std::uint32_t data_bytes = frames * kChannels * (kBitsPerSample / 8);
  const double beat_seconds = 60.0 / std::max(tempo, 1.0);

  std::vector<char> out;
  out.reserve(44 + data_bytes);
  put_tag(out, "RIFF");
  put32(out, 36 + data_bytes);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // integer PCM
  put16(out, kChannels);
  put32(out, kWavSampleRate);
  put32(out, kWavSampleRate * kChannels * kBitsPerSample / 8);
  put16(out, kChannels * kBitsPerSample / 8);
  put16(out, kBitsPerSample);
  put_tag(out, "data");
  put32(out, data_bytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kWavSampleRate;
    const double envelope = std::exp(-3.0 * std::fmod(t, beat_seconds) / beat_seconds);
    const double s = kAmplitude * envelope * std::sin(2.0 * std::numbers::pi * frequency_hz * t);
    put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767.0))));
  }

  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  f.write(out.data(), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(f);
}

}  // namespace corvalink::sim
