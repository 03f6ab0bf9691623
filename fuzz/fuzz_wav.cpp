// Fuzzes the waveform reader with arbitrary bytes, as a sample file on disk could hold them.
// The reader looks through a small window of positioned reads; a plain reading of the chunk
// walk and the sparse scan over the whole input here must give the very same peaks.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/peaks.h"
#include "json/json.h"

using namespace corvalink;

namespace {

// The input as the file it stands for: bytes past its end read as zeros.
struct File {
  const std::uint8_t* data;
  std::size_t size;

  bool has(std::uint64_t offset, std::uint64_t n) const { return offset <= size && n <= size - offset; }
  std::uint8_t at(std::uint64_t i) const { return i < size ? data[i] : 0; }
  std::uint32_t le(std::uint64_t offset, int bytes) const {
    std::uint32_t v = 0;
    for (int k = 0; k < bytes; ++k) v |= static_cast<std::uint32_t>(at(offset + k)) << (8 * k);
    return v;
  }
  bool id(std::uint64_t offset, const char* name) const { return has(offset, 4) && std::memcmp(data + offset, name, 4) == 0; }
};

Json plain_peaks(const File& f, int count) {
  if (!f.has(0, 12) || !f.id(0, "RIFF") || !f.id(8, "WAVE")) return Json();
  std::uint32_t format = 1, channels = 1, bits = 16;
  std::uint64_t pos = 12, data_at = 0, data_bytes = 0;
  for (int chunk = 0; data_bytes == 0; ++chunk) {
    if (chunk == kPeakMaxChunks || !f.has(pos, 8)) return Json();
    const std::uint64_t size = f.le(pos + 4, 4);
    const std::uint64_t body = pos + 8;
    if (f.id(pos, "fmt ") && size >= 16) {
      if (!f.has(body, 16)) return Json();
      format = f.le(body, 2);
      channels = f.le(body + 2, 2);
      bits = f.le(body + 14, 2);
      pos = body + size;
    } else if (f.id(pos, "data") && size > 0) {
      data_at = body;
      data_bytes = std::min(size, kPeakMaxDataBytes);
    } else {
      pos = body + size + size % 2;
    }
  }
  if (channels == 0 || (bits != 16 && bits != 24 && bits != 32)) return Json();
  const std::uint64_t frame_bytes = channels * bits / 8;
  const std::uint64_t frames = data_bytes / frame_bytes;
  if (frames < 4) return Json();

  auto magnitude = [&](std::uint64_t frame) {
    const std::uint64_t at = data_at + frame * frame_bytes;
    const std::uint32_t raw = f.le(at, static_cast<int>(bits / 8));
    if (bits == 16) return std::abs(static_cast<std::int16_t>(raw)) / 32768.0;
    if (bits == 24) return std::abs(static_cast<std::int32_t>(raw << 8) >> 8) / 8388608.0;
    if (format == 3) {
      float v;
      std::memcpy(&v, &raw, sizeof v);
      return std::fabs(static_cast<double>(v));
    }
    return std::fabs(static_cast<double>(static_cast<std::int32_t>(raw))) / 2147483648.0;
  };
  const std::uint64_t bins = static_cast<std::uint64_t>(std::max(count, 0));
  std::vector<double> peaks(bins, 0.0);
  for (std::uint64_t i = 0; i < bins; ++i) {
    const std::uint64_t start = frames * i / bins;
    const std::uint64_t end = std::max(frames * (i + 1) / bins, start + 1);
    const std::uint64_t step = std::max<std::uint64_t>((end - start) / 128, 1);
    for (std::uint64_t fr = start; fr < end; fr += step) peaks[i] = std::max(peaks[i], magnitude(fr));
  }
  double loudest = 1e-6;
  for (double p : peaks) loudest = std::max(loudest, p);
  Json out = Json::array();
  for (double p : peaks) {
    const double v = std::round(p / loudest * 1000.0) / 1000.0;
    out.push_back(std::isfinite(v) ? v : 0.0);
  }
  return out;
}

// True when the bytes make a usable file.
bool check(const File& file, int count) {
  MemorySource source(file.data, file.size);
  const Json peaks = extract_audio_peaks(source, count);
  if (peaks.dump() != plain_peaks(file, count).dump()) __builtin_trap();
  if (peaks.is_null()) return false;
  if (!peaks.is_array() || peaks.get_array().size() != static_cast<std::size_t>(count)) __builtin_trap();
  for (const Json& v : peaks.get_array()) {
    if (!v.is_number() || !(v.get_number() >= 0.0 && v.get_number() <= 1.0)) __builtin_trap();
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const File file{data, size};
  // Then few bins, none, or one frame repeated across bins.
  if (check(file, kClipPeakCount)) check(file, static_cast<int>(size % 5));
  return 0;
}
