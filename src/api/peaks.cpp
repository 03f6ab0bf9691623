// The WAVE chunk walk, then a sparse scan of the first channel through a small read window.
#include "api/peaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace corvalink {

namespace {

// The window through which the file is read: large enough that the scan's neighbouring samples
// (at most about 2 KiB apart) come from one read, small enough to stay out of the way.
constexpr std::size_t kWindowBytes = 64 * 1024;
constexpr std::uint64_t kHeaderBytes = 12;     // "RIFF", size, "WAVE"
constexpr std::uint64_t kChunkHeadBytes = 8;   // identifier, size
constexpr std::size_t kFmtFieldBytes = 16;
constexpr std::uint16_t kFormatFloat = 3;
constexpr double kMinNormaliser = 1e-6;        // a silent file gives zeros, not a division by 0
constexpr double kDecimals = 1000.0;           // three decimals
constexpr std::uint64_t kMinFrames = 4;

// Reads through a window of kWindowBytes; bytes the source does not have read as zeros.
class WindowReader {
 public:
  explicit WindowReader(ByteSource& source) : source_(source), buf_(kWindowBytes, 0) {}

  // Copies `n` (≤ kWindowBytes) bytes at `offset` into `out`; returns how many the source had.
  std::size_t read(std::uint64_t offset, unsigned char* out, std::size_t n) {
    if (!loaded_ || offset < start_ || offset - start_ > kWindowBytes - n) load(offset);
    std::memcpy(out, buf_.data() + (offset - start_), n);
    const std::uint64_t have_end = start_ + have_;
    return offset >= have_end ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, have_end - offset));
  }

 private:
  void load(std::uint64_t offset) {
    start_ = offset;
    have_ = source_.read_at(offset, buf_.data(), kWindowBytes);
    // Only what an earlier load left needs clearing: past the end of a file every load is empty.
    if (have_ < dirty_) std::fill(buf_.begin() + static_cast<std::ptrdiff_t>(have_), buf_.begin() + static_cast<std::ptrdiff_t>(dirty_), 0);
    dirty_ = have_;
    loaded_ = true;
  }

  ByteSource& source_;
  std::vector<unsigned char> buf_;
  std::uint64_t start_ = 0;
  std::size_t have_ = 0;   // bytes of the window the source filled
  std::size_t dirty_ = 0;  // bytes of buf_ that may be non-zero
  bool loaded_ = false;
};

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct SampleData {
  std::uint16_t format = 1;  // integer PCM until a "fmt " chunk says otherwise
  std::uint16_t channels = 1;
  std::uint16_t bits = 16;
  std::uint64_t offset = 0;  // of the first sample byte
  std::uint64_t bytes = 0;   // looked at: the data chunk's size, at most kPeakMaxDataBytes
};

// Walks the chunks to the first non-empty "data" chunk. False when the bytes are not WAVE or
// end first.
bool find_samples(WindowReader& in, SampleData& d) {
  unsigned char b[kFmtFieldBytes];
  if (in.read(0, b, kHeaderBytes) < kHeaderBytes) return false;
  if (std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return false;
  std::uint64_t pos = kHeaderBytes;
  for (int chunk = 0; chunk < kPeakMaxChunks; ++chunk) {
    if (in.read(pos, b, kChunkHeadBytes) < kChunkHeadBytes) return false;
    const std::uint64_t size = le32(b + 4);
    const bool fmt = std::memcmp(b, "fmt ", 4) == 0;
    const bool data = std::memcmp(b, "data", 4) == 0;
    pos += kChunkHeadBytes;
    if (fmt && size >= kFmtFieldBytes) {
      if (in.read(pos, b, kFmtFieldBytes) < kFmtFieldBytes) return false;
      d.format = le16(b);
      d.channels = le16(b + 2);
      d.bits = le16(b + 14);
      pos += size;  // this chunk's odd size is not padded: how such files have always been read
      continue;
    }
    if (data && size > 0) {
      d.offset = pos;
      d.bytes = std::min(size, kPeakMaxDataBytes);
      return true;
    }
    pos += size + (size & 1);
  }
  return false;
}

// The first channel's magnitude in frame `frame`, as a fraction of full scale.
double magnitude(WindowReader& in, const SampleData& d, std::uint64_t frame_bytes, std::uint64_t frame) {
  unsigned char b[4];
  const std::size_t width = d.bits / 8u;
  in.read(d.offset + frame * frame_bytes, b, width);
  switch (d.bits) {
    case 16:
      return std::abs(static_cast<double>(static_cast<std::int16_t>(le16(b)))) / 32768.0;
    case 24: {
      std::int32_t v = static_cast<std::int32_t>(b[0] | b[1] << 8 | b[2] << 16);
      if (v & 0x800000) v -= 0x1000000;
      return std::abs(static_cast<double>(v)) / 8388608.0;
    }
    default: {
      if (d.format == kFormatFloat) {
        float f;
        const std::uint32_t raw = le32(b);
        std::memcpy(&f, &raw, sizeof f);
        return std::fabs(static_cast<double>(f));
      }
      return std::abs(static_cast<double>(static_cast<std::int32_t>(le32(b)))) / 2147483648.0;
    }
  }
}

}  // namespace

Json extract_audio_peaks(ByteSource& source, int count) {
  WindowReader in(source);
  SampleData d;
  if (!find_samples(in, d)) return Json();
  if (d.channels == 0 || (d.bits != 16 && d.bits != 24 && d.bits != 32)) return Json();
  const std::uint64_t frame_bytes = static_cast<std::uint64_t>(d.channels) * d.bits / 8;
  const std::uint64_t frames = d.bytes / frame_bytes;
  if (frames < kMinFrames) return Json();

  const std::uint64_t bins = static_cast<std::uint64_t>(std::max(count, 0));
  std::vector<double> peaks(bins, 0.0);
  double loudest = kMinNormaliser;
  for (std::uint64_t i = 0; i < bins; ++i) {
    const std::uint64_t start = frames * i / bins;
    const std::uint64_t end = std::max(frames * (i + 1) / bins, start + 1);
    const std::uint64_t step = std::max<std::uint64_t>((end - start) / kPeakSamplesPerBin, 1);
    for (std::uint64_t f = start; f < end; f += step) peaks[i] = std::max(peaks[i], magnitude(in, d, frame_bytes, f));
    loudest = std::max(loudest, peaks[i]);
  }

  Json out = Json::array();
  for (double p : peaks) {
    const double v = std::round(p / loudest * kDecimals) / kDecimals;  // half away from zero
    out.push_back(std::isfinite(v) ? v : 0.0);
  }
  return out;
}

Json extract_audio_peaks_native(const std::string& path, int count) {
  FileReader file(path);
  if (!file.open()) return Json();
  return extract_audio_peaks(file, count);
}

}  // namespace corvalink
