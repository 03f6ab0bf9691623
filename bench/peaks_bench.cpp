// Waveform peaks of a sample file with 32 MiB of samples, next to the time it takes just to read
// those samples, and next to two other ways of taking the same samples (a read per sampled frame,
// a memory mapping). Run by hand in Release; see bench/README.md.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "api/peaks.h"
#include "platform/file_reader.h"

using namespace corvalink;

namespace {

// The file: 16-bit stereo at 44.1 kHz, its data chunk exactly as large as what the scan looks at,
// behind a small LIST chunk so that the chunk walk has something to step over.
constexpr std::uint32_t kDataBytes = 32u << 20;  // 33,554,432 bytes, about 3 min 10 s
static_assert(kDataBytes == kPeakMaxDataBytes);
constexpr std::uint16_t kChannels = 2;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint32_t kFrameBytes = kChannels * kBitsPerSample / 8;
constexpr std::uint32_t kSampleRate = 44100;  // frames per second
constexpr std::uint32_t kListBytes = 26;      // an even size: no pad byte to argue about
constexpr std::uint64_t kDataOffset = 12 + (8 + 16) + (8 + kListBytes) + 8;

// The signal: a decaying note every kNoteSeconds, louder and quieter in turn, over a little noise,
// so that the peaks have a shape and a scan of the wrong channel or frame would show.
constexpr double kNoteSeconds = 1.7;
constexpr double kDecayPerSecond = 2.5;
constexpr double kNoiseLevel = 0.02;  // of full scale
constexpr double kPi = 3.14159265358979323846;

constexpr std::size_t kReadChunkBytes = 1u << 20;  // setup's reads and writes of the whole file

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "peaks_bench: %s\n", what);
  std::abort();
}

void put16(std::vector<unsigned char>& b, std::uint16_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& b, std::uint32_t v) {
  put16(b, static_cast<std::uint16_t>(v));
  put16(b, static_cast<std::uint16_t>(v >> 16));
}

void put_id(std::vector<unsigned char>& b, const char* id) { b.insert(b.end(), id, id + 4); }

std::vector<unsigned char> make_wave() {
  std::vector<unsigned char> b;
  b.reserve(kDataOffset + kDataBytes);
  put_id(b, "RIFF");
  put32(b, static_cast<std::uint32_t>(kDataOffset - 8 + kDataBytes));
  put_id(b, "WAVE");
  put_id(b, "fmt ");
  put32(b, 16);
  put16(b, 1);  // integer PCM
  put16(b, kChannels);
  put32(b, kSampleRate);
  put32(b, kSampleRate * kFrameBytes);
  put16(b, kFrameBytes);
  put16(b, kBitsPerSample);
  put_id(b, "LIST");
  put32(b, kListBytes);
  const char info[kListBytes + 1] = "INFOINAM\x0e\0\0\0peaks_bench\0\0\0";
  b.insert(b.end(), info, info + kListBytes);
  put_id(b, "data");
  put32(b, kDataBytes);
  if (b.size() != kDataOffset) fail("header layout");

  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-kNoiseLevel, kNoiseLevel);
  const std::uint64_t frames = kDataBytes / kFrameBytes;
  for (std::uint64_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kSampleRate;
    const auto note = static_cast<std::uint64_t>(t / kNoteSeconds);
    const double since = t - static_cast<double>(note) * kNoteSeconds;
    const double level = 0.25 + 0.7 * static_cast<double>((note * 5) % 7) / 6.0;
    const double hz = 110.0 * static_cast<double>(1 + note % 4);
    const double s = level * std::exp(-kDecayPerSecond * since) * std::sin(2 * kPi * hz * since);
    const double left = std::clamp(s + noise(rng), -1.0, 1.0);
    const double right = std::clamp(0.5 * s + noise(rng), -1.0, 1.0);
    put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(left * 32767))));
    put16(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(right * 32767))));
  }
  return b;
}

// ---- The two alternatives, on the same rules as src/api/peaks.cpp for 16-bit integer samples ----

struct DataChunk {
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;  // at most kPeakMaxDataBytes
  std::uint16_t channels = 0;
  std::uint16_t bits = 0;
};

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// `read(offset, out, n)` returns how many bytes it had. False when there is no usable data chunk.
template <class Read>
bool find_data(Read&& read, DataChunk& d) {
  unsigned char b[16];
  if (read(0, b, 12) < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) return false;
  std::uint64_t pos = 12;
  d.channels = 1;
  d.bits = 16;
  for (int chunk = 0; chunk < kPeakMaxChunks; ++chunk) {
    if (read(pos, b, 8) < 8) return false;
    const std::uint64_t size = le32(b + 4);
    pos += 8;
    if (std::memcmp(b, "fmt ", 4) == 0 && size >= 16) {
      if (read(pos, b, 16) < 16) return false;
      d.channels = le16(b + 2);
      d.bits = le16(b + 14);
      pos += size;
      continue;
    }
    if (std::memcmp(b, "data", 4) == 0 && size > 0) {
      d.offset = pos;
      d.bytes = std::min(size, kPeakMaxDataBytes);
      return d.channels > 0 && d.bits == 16;  // all the bench's own file needs
    }
    pos += size + (size & 1);
  }
  return false;
}

// The same bins, steps, normalisation and rounding as extract_audio_peaks; `sample(frame)` gives
// the first channel's 16-bit sample of that frame.
template <class Sample>
Json peaks_of(const DataChunk& d, int count, Sample&& sample) {
  const std::uint64_t frames = d.bytes / (static_cast<std::uint64_t>(d.channels) * 2);
  if (frames < 4) return Json();
  const auto bins = static_cast<std::uint64_t>(std::max(count, 0));
  std::vector<double> peaks(bins, 0.0);
  double loudest = 1e-6;
  for (std::uint64_t i = 0; i < bins; ++i) {
    const std::uint64_t start = frames * i / bins;
    const std::uint64_t end = std::max(frames * (i + 1) / bins, start + 1);
    const std::uint64_t step = std::max<std::uint64_t>((end - start) / kPeakSamplesPerBin, 1);
    for (std::uint64_t f = start; f < end; f += step)
      peaks[i] = std::max(peaks[i], std::abs(static_cast<double>(sample(f))) / 32768.0);
    loudest = std::max(loudest, peaks[i]);
  }
  Json out = Json::array();
  for (double p : peaks) {
    const double v = std::round(p / loudest * 1000.0) / 1000.0;
    out.push_back(std::isfinite(v) ? v : 0.0);
  }
  return out;
}

// (a) One pread per sampled frame, of its first channel's two bytes. `reads` counts the calls.
Json peaks_by_pread(const std::string& path, int count, std::uint64_t& reads) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Json();
  auto read = [&](std::uint64_t offset, void* out, std::size_t n) -> std::size_t {
    ++reads;
    const ssize_t r = ::pread(fd, out, n, static_cast<off_t>(offset));
    return r > 0 ? static_cast<std::size_t>(r) : 0;
  };
  DataChunk d;
  Json out;
  if (find_data(read, d)) {
    const std::uint64_t frame_bytes = static_cast<std::uint64_t>(d.channels) * 2;
    out = peaks_of(d, count, [&](std::uint64_t f) {
      unsigned char b[2] = {0, 0};
      read(d.offset + f * frame_bytes, b, 2);
      return static_cast<std::int16_t>(le16(b));
    });
  }
  ::close(fd);
  return out;
}

// (b) The whole file mapped, the sampled frames read from the mapping; mapped and unmapped on
// every call, as a request would.
Json peaks_by_mmap(const std::string& path, int count) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Json();
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    ::close(fd);
    return Json();
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);  // the mapping keeps the file
  if (map == MAP_FAILED) return Json();
  const auto* bytes = static_cast<const unsigned char*>(map);
  auto read = [&](std::uint64_t offset, void* out, std::size_t n) -> std::size_t {
    if (offset >= size) return 0;
    const std::size_t len = std::min<std::uint64_t>(n, size - offset);
    std::memcpy(out, bytes + offset, len);
    return len;
  };
  DataChunk d;
  Json out;
  if (find_data(read, d)) {
    const std::uint64_t frame_bytes = static_cast<std::uint64_t>(d.channels) * 2;
    out = peaks_of(d, count, [&](std::uint64_t f) {
      const std::uint64_t at = d.offset + f * frame_bytes;
      return at + 2 <= size ? static_cast<std::int16_t>(le16(bytes + at)) : std::int16_t{0};
    });
  }
  ::munmap(map, size);
  return out;
}

// Counts what extract_audio_peaks asks of the file, to show how much of it the window reads.
class CountingSource final : public ByteSource {
 public:
  explicit CountingSource(ByteSource& inner) : inner_(inner) {}
  std::size_t read_at(std::uint64_t offset, void* out, std::size_t n) override {
    ++reads;
    const std::size_t got = inner_.read_at(offset, out, n);
    bytes += got;
    return got;
  }
  std::uint64_t reads = 0;
  std::uint64_t bytes = 0;

 private:
  ByteSource& inner_;
};

// ---- Setup, once per run ----

struct Fixture {
  std::filesystem::path dir;
  std::string path;
  std::vector<unsigned char> file;  // the whole file, for the in-memory row
  std::uint64_t window_reads = 0;   // what one extract_audio_peaks_native call reads
  std::uint64_t window_bytes = 0;
  std::uint64_t pread_reads = 0;    // what one peaks_by_pread call reads

  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "corvalink-peaks-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) fail("cannot create a temporary directory");
    dir = tmpl;
    path = (dir / "clip.wav").string();
    file = make_wave();
    write_synced();
    warm_and_check_cache();
    check_rows_agree();
  }

  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Synced so that no writeback of the new file runs while rows are timed.
  void write_synced() const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fail("cannot create the sample file");
    for (std::size_t at = 0; at < file.size();) {
      const ssize_t w = ::write(fd, file.data() + at, std::min(kReadChunkBytes, file.size() - at));
      if (w <= 0) fail("cannot write the sample file");
      at += static_cast<std::size_t>(w);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) fail("cannot sync the sample file");
  }

  // Reads the file once and makes sure every page of it is then in the page cache.
  void warm_and_check_cache() const {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open the sample file");
    std::vector<unsigned char> buf(kReadChunkBytes);
    std::size_t total = 0;
    for (ssize_t r; (r = ::read(fd, buf.data(), buf.size())) > 0;) total += static_cast<std::size_t>(r);
    if (total != file.size()) fail("the sample file reads back short");
    void* map = ::mmap(nullptr, file.size(), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) fail("cannot map the sample file");
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((file.size() + page - 1) / page);
    if (::mincore(map, file.size(), resident.data()) != 0) fail("mincore failed");
    ::munmap(map, file.size());
    const auto in_cache = std::count_if(resident.begin(), resident.end(), [](unsigned char c) { return c & 1; });
    if (static_cast<std::size_t>(in_cache) != resident.size()) fail("the sample file is not all in the page cache");
  }

  void check_rows_agree() {
    const Json native = extract_audio_peaks_native(path, kClipPeakCount);
    if (!native.is_array() || native.size() != static_cast<std::size_t>(kClipPeakCount))
      fail("extract_audio_peaks_native did not give 120 peaks");
    if (peaks_by_pread(path, kClipPeakCount, pread_reads) != native)
      fail("the pread-per-frame peaks differ from extract_audio_peaks_native");
    if (peaks_by_mmap(path, kClipPeakCount) != native) fail("the mmap peaks differ from extract_audio_peaks_native");
    MemorySource memory(file.data(), file.size());
    if (extract_audio_peaks(memory, kClipPeakCount) != native)
      fail("extract_audio_peaks over memory differs from extract_audio_peaks_native");
    FileReader reader(path);
    CountingSource counting(reader);
    if (extract_audio_peaks(counting, kClipPeakCount) != native) fail("counted peaks differ");
    window_reads = counting.reads;
    window_bytes = counting.bytes;
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// Minor and major page faults of the process so far: the mapping row's cost is in its faults.
long faults() {
  struct rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_minflt + ru.ru_majflt;
}

// Every row is credited with the data chunk's 32 MiB, so that the rates compare as times.
void finish(benchmark::State& state, long faults_before) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kDataBytes);
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(faults() - faults_before), benchmark::Counter::kAvgIterations);
}

void BM_Peaks_Native(benchmark::State& state) {
  const Fixture& f = fixture();
  const long before = faults();
  for (auto _ : state) {
    Json peaks = extract_audio_peaks_native(f.path, kClipPeakCount);
    benchmark::DoNotOptimize(peaks);
  }
  finish(state, before);
  state.counters["reads"] = static_cast<double>(f.window_reads);
  state.counters["bytes_read"] = static_cast<double>(f.window_bytes);
}

// The baseline: the data chunk read from the page cache into a buffer that is already faulted in.
void BM_ReadDataChunk(benchmark::State& state) {
  const Fixture& f = fixture();
  std::vector<unsigned char> buf(kDataBytes, 1);
  const long before = faults();
  std::uint64_t reads = 0;
  for (auto _ : state) {
    const int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open the sample file");
    std::size_t got = 0;
    while (got < kDataBytes) {
      const ssize_t r = ::pread(fd, buf.data() + got, kDataBytes - got, static_cast<off_t>(kDataOffset + got));
      ++reads;
      if (r <= 0) fail("short read of the data chunk");
      got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buf.data());
    benchmark::ClobberMemory();
  }
  finish(state, before);
  state.counters["reads"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
}

void BM_Peaks_PreadPerFrame(benchmark::State& state) {
  const Fixture& f = fixture();
  const long before = faults();
  std::uint64_t reads = 0;
  for (auto _ : state) {
    Json peaks = peaks_by_pread(f.path, kClipPeakCount, reads);
    benchmark::DoNotOptimize(peaks);
  }
  finish(state, before);
  state.counters["reads"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
}

void BM_Peaks_Mmap(benchmark::State& state) {
  const Fixture& f = fixture();
  const long before = faults();
  for (auto _ : state) {
    Json peaks = peaks_by_mmap(f.path, kClipPeakCount);
    benchmark::DoNotOptimize(peaks);
  }
  finish(state, before);
}

// The scan alone: the whole file already in memory, the window filled by memcpy instead of pread.
void BM_Peaks_InMemory(benchmark::State& state) {
  const Fixture& f = fixture();
  const long before = faults();
  for (auto _ : state) {
    MemorySource memory(f.file.data(), f.file.size());
    Json peaks = extract_audio_peaks(memory, kClipPeakCount);
    benchmark::DoNotOptimize(peaks);
  }
  finish(state, before);
}

}  // namespace

BENCHMARK(BM_Peaks_Native)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadDataChunk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peaks_PreadPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peaks_Mmap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Peaks_InMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
