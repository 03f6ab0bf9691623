// RIFF/WAVE writer: fields little-endian, every chunk followed by a zero byte when its size is odd
// and the RIFF size covering all of them, pad bytes included.
#include "sim/data/wav.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <vector>

namespace corvalink::sim {

namespace {

constexpr std::uint16_t kTagPcm = 1;
constexpr std::uint16_t kTagFloat = 3;
constexpr std::uint16_t kTagExtensible = 0xFFFE;
constexpr std::uint16_t kExtensibleExtraBytes = 22;  // cbSize of a WAVE_FORMAT_EXTENSIBLE "fmt " chunk
constexpr std::uint32_t kSpeakerFrontCenter = 0x4;
constexpr std::uint32_t kSpeakersFrontLeftRight = 0x3;
// The tail shared by the PCM and IEEE-float sub-format GUIDs; the first two bytes are the format tag.
constexpr std::array<std::uint8_t, 14> kSubFormatGuidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                             0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Odd with its terminating zero, so the INFO list's size is odd and a pad byte follows it.
constexpr char kInfoSoftware[] = "Corvalink Live simulator";
static_assert(sizeof(kInfoSoftware) % 2 == 1);

constexpr NamedWavFormat kFormats[] = {
    {"pcm16", {}},
    {"pcm24", {WavSample::kPcm24, 1, false, WavListChunk::kNone}},
    {"pcm32", {WavSample::kPcm32, 1, false, WavListChunk::kNone}},
    {"float32", {WavSample::kFloat32, 1, false, WavListChunk::kNone}},
    {"pcm16_stereo", {WavSample::kPcm16, 2, false, WavListChunk::kNone}},
    {"pcm24_stereo", {WavSample::kPcm24, 2, false, WavListChunk::kNone}},
    {"float32_stereo", {WavSample::kFloat32, 2, false, WavListChunk::kNone}},
    {"pcm24_extensible", {WavSample::kPcm24, 1, true, WavListChunk::kNone}},
    {"float32_extensible", {WavSample::kFloat32, 1, true, WavListChunk::kNone}},
    {"pcm24_stereo_extensible", {WavSample::kPcm24, 2, true, WavListChunk::kNone}},
    {"pcm16_list_before_fmt", {WavSample::kPcm16, 1, false, WavListChunk::kBeforeFmt}},
    {"pcm16_list_before_data", {WavSample::kPcm16, 1, false, WavListChunk::kBeforeData}},
};

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

// Byte by byte: GCC 12 misreads a ranged insert of a string literal into an empty vector as an
// overflow (-Wstringop-overflow).
void put_tag(Bytes& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

void put_chunk(Bytes& out, const char* tag, const Bytes& body) {
  put_tag(out, tag);
  put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);
}

int bits_of(WavSample s) {
  switch (s) {
    case WavSample::kPcm16: return 16;
    case WavSample::kPcm24: return 24;
    case WavSample::kPcm32:
    case WavSample::kFloat32: return 32;
  }
  return 16;
}

Bytes fmt_body(const WavFormat& f) {
  const bool is_float = f.sample == WavSample::kFloat32;
  const auto bits = static_cast<std::uint16_t>(bits_of(f.sample));
  const auto channels = static_cast<std::uint16_t>(f.channels);
  const auto block_align = static_cast<std::uint16_t>(channels * bits / 8);
  const std::uint16_t tag = is_float ? kTagFloat : kTagPcm;
  Bytes b;
  put16(b, f.extensible ? kTagExtensible : tag);
  put16(b, channels);
  put32(b, kWavSampleRate);
  put32(b, static_cast<std::uint32_t>(kWavSampleRate) * block_align);
  put16(b, block_align);
  put16(b, bits);
  if (f.extensible) {
    put16(b, kExtensibleExtraBytes);
    put16(b, bits);  // valid bits: every bit of the container carries the sample
    put32(b, channels == 2 ? kSpeakersFrontLeftRight : kSpeakerFrontCenter);
    put16(b, tag);
    b.insert(b.end(), kSubFormatGuidTail.begin(), kSubFormatGuidTail.end());
  } else if (is_float) {
    put16(b, 0);  // formats other than integer PCM carry cbSize, even when it is zero
  }
  return b;
}

// The sub-chunk's pad byte is left outside the list, so the LIST chunk itself has an odd size:
// the case where a reader that ignores RIFF padding loses its place.
Bytes info_list_body() {
  Bytes b;
  put_tag(b, "INFO");
  put_tag(b, "ISFT");
  put32(b, sizeof(kInfoSoftware));
  b.insert(b.end(), kInfoSoftware, kInfoSoftware + sizeof(kInfoSoftware));
  return b;
}

void put_sample(Bytes& out, WavSample kind, double s) {
  if (kind == WavSample::kFloat32) {
    put32(out, std::bit_cast<std::uint32_t>(static_cast<float>(s)));
    return;
  }
  const int bits = bits_of(kind);
  const auto full_scale = static_cast<double>((std::int64_t{1} << (bits - 1)) - 1);
  const auto v = static_cast<std::uint64_t>(std::llround(s * full_scale));  // two's complement bytes
  for (int shift = 0; shift < bits; shift += 8) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xFF));
}

}  // namespace

std::span<const NamedWavFormat> wav_formats() { return kFormats; }

std::optional<WavFormat> wav_format_named(std::string_view name) {
  for (const NamedWavFormat& f : kFormats) {
    if (f.name == name) return f.format;
  }
  return std::nullopt;
}

bool write_sine_wav(const std::string& path, double frequency_hz, double seconds, double tempo, const WavFormat& format) {
  const int channels = std::clamp(format.channels, 1, 2);
  seconds = std::clamp(seconds, 0.01, kWavMaxSeconds);
  const auto frames = static_cast<std::uint32_t>(seconds * kWavSampleRate);
  const double beat_seconds = 60.0 / std::max(tempo, 1.0);
  WavFormat f = format;
  f.channels = channels;

  Bytes data;
  data.reserve(static_cast<std::size_t>(frames) * channels * (bits_of(f.sample) / 8));
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kWavSampleRate;
    const double envelope = std::exp(-3.0 * std::fmod(t, beat_seconds) / beat_seconds);
    const double s = kWavPeak * envelope * std::sin(2.0 * std::numbers::pi * frequency_hz * t);
    put_sample(data, f.sample, s);
    if (channels == 2) put_sample(data, f.sample, s * kWavRightLevel);
  }

  Bytes out;
  out.reserve(data.size() + 128);
  put_tag(out, "RIFF");
  put32(out, 0);  // the RIFF size, filled in once every chunk is in
  put_tag(out, "WAVE");
  if (f.list == WavListChunk::kBeforeFmt) put_chunk(out, "LIST", info_list_body());
  put_chunk(out, "fmt ", fmt_body(f));
  if (f.sample == WavSample::kFloat32) {
    Bytes fact;  // required beside formats other than integer PCM: the length in frames
    put32(fact, frames);
    put_chunk(out, "fact", fact);
  }
  if (f.list == WavListChunk::kBeforeData) put_chunk(out, "LIST", info_list_body());
  put_chunk(out, "data", data);
  const auto riff_size = static_cast<std::uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>((riff_size >> (8 * i)) & 0xFF);

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

}  // namespace corvalink::sim
