// Waveform peaks from WAVE bytes built here, against values worked out by hand from how each
// file was made: formats, the first channel only, sparse sampling, the 32 MiB bound, files that
// lie or end early, and every way a file can be unusable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/peaks.h"

using namespace corvalink;

namespace {

// Appends the low 16 bits, low byte first as WAVE files store numbers: 0x1234 becomes 34 12.
// Higher bits are dropped, which lets frame() pass sign-extended negatives.
void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
// Writes the low three bytes of the two's complement value, so -2 becomes FE FF FF.
void put24(std::string& s, std::int32_t v) {
  for (int shift = 0; shift < 24; shift += 8) s += static_cast<char>((v >> shift) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) s += static_cast<char>((v >> shift) & 0xFF);
}
// Copies the bit pattern instead of converting the value: 0.5 is 0x3F000000 and is written as 00
// 00 00 3F.
void put_float(std::string& s, float f) {
  std::uint32_t raw;
  std::memcpy(&raw, &f, sizeof raw);
  put32(s, raw);
}

// The id must have at least four characters, as exactly four are read. The size field counts the
// body without the padding byte: a 3-byte body is written with size 3 but takes 8 + 3 + 1 bytes,
// and a reader has to step over the extra one.
std::string chunk(const char* id, const std::string& body, bool pad = true) {
  std::string s(id, 4);
  put32(s, static_cast<std::uint32_t>(body.size()));
  s += body;
  if (pad && body.size() % 2) s += '\0';
  return s;
}

// The 16-byte format body: tag, channels, sample rate, bytes per second, bytes per frame, bits per
// sample. For 16-bit stereo a frame is 2 * 16 / 8 = 4 bytes and the byte rate 176400.
std::string fmt_body(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits) {
  std::string f;
  put16(f, tag);
  put16(f, channels);
  put32(f, 44100);
  put32(f, 44100u * channels * bits / 8);
  put16(f, static_cast<std::uint32_t>(channels * bits / 8));
  put16(f, bits);
  return f;
}

// The defaults describe a plain mono 16-bit integer file, so each test names only what differs.
// Designated initialisers need an aggregate and follow declaration order, so adding a constructor
// or reordering fields breaks the tests.
struct Layout {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint16_t bits = 16;
  std::string before_fmt{};   // whole chunks
  std::string before_data{};  // whole chunks
  std::int64_t declared = -1;  // data size written in the header; -1: the real one
  std::string magic{"RIFF"};
};

// Puts the file together as magic, size, "WAVE", optional chunks, format, optional chunks, data.
// The size after the magic leaves out the first 8 bytes, as RIFF demands.
std::string wave(const Layout& l, const std::string& samples) {
  std::string body = "WAVE" + l.before_fmt;
  // The extensible form adds a two-byte length of 22 and 22 filler bytes, 40 in all. The explicit
  // length 2 keeps the zero byte, at which a C string would end.
  body += l.tag == 0xFFFE ? chunk("fmt ", fmt_body(l.tag, l.channels, l.bits) + std::string("\x16\x00", 2) +
                                              std::string(22, '\1'))
                          : chunk("fmt ", fmt_body(l.tag, l.channels, l.bits));
  body += l.before_data;
  std::string data = "data";
  // Only the header number changes with declared; the samples appended below stay as they are,
  // which is how a file that claims too much is made.
  put32(data, static_cast<std::uint32_t>(l.declared >= 0 ? l.declared : static_cast<std::int64_t>(samples.size())));
  data += samples;
  std::string file = l.magic;
  put32(file, static_cast<std::uint32_t>(body.size() + data.size()));
  return file + body + data;
}

// One first-channel sample at `fraction` of full scale, in the layout's encoding, other
// channels loud so that reading the wrong channel shows.
std::string frame(const Layout& l, double fraction) {
  std::string s;
  for (int c = 0; c < l.channels; ++c) {
    // Channels after the first are at full scale, so mixing them in would push the peaks to 1.
    const double v = c == 0 ? fraction : 1.0;
    // Scaling by 32767 keeps -1.0 and 1.0 equally loud: -32767 and 32767. A fraction of 0.5 gives
    // 16383.5, rounded away from zero to 16384.
    if (l.bits == 16) put16(s, static_cast<std::uint32_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
    if (l.bits == 24) put24(s, static_cast<std::int32_t>(std::lround(v * 8388607)));
    if (l.bits == 32 && l.tag == 3) put_float(s, static_cast<float>(v / 2));  // a float file peaking at 0.5
    if (l.bits == 32 && l.tag != 3) put32(s, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 2147483647.0))));
    // 8-bit samples are unsigned with silence at 128, unlike the signed wider formats.
    if (l.bits == 8) s += static_cast<char>(128 + std::lround(v * 127));
  }
  return s;
}

// 120 stretches of `per_bin` frames; stretch i holds one sample at (i + 1) / 120 of full scale
// at `at` frames into it, and silence elsewhere.
std::string ramp(const Layout& l, int per_bin, int at = 0) {
  std::string s;
  // There are as many stretches as expected peaks, so stretch i decides bin i alone.
  for (int i = 0; i < 120; ++i) {
    for (int f = 0; f < per_bin; ++f) s += frame(l, f == at ? (i + 1) / 120.0 : 0.0);
  }
  return s;
}

// What ramp() must give: (i + 1) / 120 rounded to three decimals, for the first `bins` stretches
// relative to the loudest of them, zeros after.
std::string ramp_peaks(int bins = 120) {
  Json out = Json::array();
  for (int i = 0; i < 120; ++i) {
    // Dividing by bins reflects the scaling to the loudest peak. With 60 stretches the loudest
    // sample is 60/120 of full scale and becomes 1, so stretch 29 gives 30/60 = 0.5.
    out.push_back(i < bins ? std::round((i + 1.0) / bins * 1000) / 1000 : 0.0);
  }
  return out.dump();
}

// Gives the JSON text of n equal values, to match the dumped peaks. Whole peaks print without a
// fraction, so "1" and "0" are the right spellings.
std::string repeat(const std::string& value, int n) {
  Json out = Json::array();
  for (int i = 0; i < n; ++i) out.push_back(Json::parse(value));
  return out.dump();
}

// Compares as text, so an unusable file shows as "null" and a silent one as a list of zeros.
std::string peaks_of(const std::string& bytes, int count = kClipPeakCount) {
  MemorySource source(bytes.data(), bytes.size());
  return extract_audio_peaks(source, count).dump();
}

// Most layouts carry the same ramp and must give the same peaks, so a failure points at the
// decoding of that layout.
TEST(Peaks, Layouts) {
  const std::string list_odd = chunk("LIST", "INFOISFT\x03\0\0\0abc");  // odd: padded with one byte
  const Layout mono16, stereo16{.channels = 2}, pcm24{.bits = 24}, pcm32{.bits = 32}, float32{.tag = 3, .bits = 32},
      ext24{.tag = 0xFFFE, .bits = 24}, listed{.before_fmt = list_odd, .before_data = list_odd};
  struct Case {
    const char* why;
    std::string bytes;
    std::string expected;
  };
  std::string square;
  // Frames alternate between -1 and 1, so every bin holds a full-scale sample, and negative ones
  // count by their size.
  for (int f = 0; f < 1000; ++f) square += frame(mono16, f % 2 ? 1.0 : -1.0);
  // With 1280 frames per stretch every tenth is read: a peak at frame 640 is hit, one at 645 falls
  // between 640 and 650. In the cut case the header promises 30720 bytes but 15360 are there, so
  // the last 60 bins are silent and the first 60 scale to their own loudest.
  const Case cases[] = {
      {"a full-scale square wave is all ones", wave(mono16, square), repeat("1", 120)},
      {"16-bit, every frame sampled", wave(mono16, ramp(mono16, 128)), ramp_peaks()},
      {"24-bit", wave(pcm24, ramp(pcm24, 128)), ramp_peaks()},
      {"32-bit integer", wave(pcm32, ramp(pcm32, 128)), ramp_peaks()},
      {"32-bit float peaking at 0.5 still reaches 1", wave(float32, ramp(float32, 128)), ramp_peaks()},
      {"extensible header read as integer PCM", wave(ext24, ramp(ext24, 128)), ramp_peaks()},
      {"odd chunks before fmt and data are skipped with their padding", wave(listed, ramp(listed, 128)), ramp_peaks()},
      {"only the first channel counts", wave(stereo16, ramp(stereo16, 128)), ramp_peaks()},
      {"long stretches are sampled every tenth frame", wave(mono16, ramp(mono16, 1280, 640)), ramp_peaks()},
      {"a peak between sampled frames is not seen", wave(mono16, ramp(mono16, 1280, 645)), repeat("0", 120)},
      {"silence is zeros", wave(mono16, std::string(4000, '\0')), repeat("0", 120)},
      {"data cut short reads as silence", wave(Layout{.declared = 120 * 128 * 2}, ramp(mono16, 128).substr(0, 60 * 128 * 2)),
       ramp_peaks(60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(peaks_of(c.bytes), c.expected);
  }
}

// With fewer frames than bins, neighbouring bins share a frame: bin i shows frame i / 30, so bins
// 60 to 89 show the third one, -1.0, as 1.
TEST(Peaks, FourFramesFillEveryBin) {
  const Layout mono16;
  const std::string four = frame(mono16, 0.25) + frame(mono16, 0.5) + frame(mono16, -1.0) + frame(mono16, 0.75);
  Json expected = Json::array();
  for (int i = 0; i < 120; ++i) expected.push_back(std::vector<double>{0.25, 0.5, 1.0, 0.75}[i / 30]);
  EXPECT_EQ(peaks_of(wave(mono16, four)), expected.dump());
  EXPECT_EQ(peaks_of(wave(mono16, four), 0), "[]");
  // Two bins over four frames take the larger of each pair: 0.25 and 0.5 give 0.5, -1.0 and 0.75
  // give 1.
  EXPECT_EQ(peaks_of(wave(mono16, four), 2), "[0.5,1]");
}

// The scan stops at 32 MiB of sample data, whatever the header claims.
TEST(Peaks, OnlyTheFirst32MiBCount) {
  const Layout mono16;
  // Real bytes reach 4096 past the bound, so the loud sample there is skipped because of the limit
  // and not because the file ends.
  std::string samples(static_cast<std::size_t>(kPeakMaxDataBytes) + 4096, '\0');
  const std::string half = frame(mono16, 0.5);
  std::memcpy(samples.data(), half.data(), 2);                                  // frame 0
  const std::string loud = frame(mono16, 1.0);
  std::memcpy(samples.data() + kPeakMaxDataBytes + 2048, loud.data(), 2);       // past the bound
  // The half-scale frame becomes 1 only if the loud one was not counted; otherwise the first peak
  // would be 0.5. The substr drops the opening bracket so that the 119 zeros can follow the 1.
  EXPECT_EQ(peaks_of(wave(mono16, samples)), "[1," + repeat("0", 119).substr(1));

  // A header that claims 4 GiB over a few real frames: the missing bytes are silence.
  EXPECT_EQ(peaks_of(wave(Layout{.declared = 0xFFFFFFFF}, half + std::string(64, '\0'))),
            "[1," + repeat("0", 119).substr(1));
}

// A file that cannot be used gives null, not zeros, so callers can tell it from silence.
TEST(Peaks, UnusableFilesGiveNull) {
  const Layout mono16;
  const std::string ok = ramp(mono16, 128);
  std::string no_data = wave(mono16, ok);
  // Cuts the file just before the data chunk's id, leaving a complete format chunk with nothing
  // after it.
  no_data.resize(no_data.find("data"));
  std::string many_chunks = "RIFF\0\0\0\0WAVE";
  for (int i = 0; i < kPeakMaxChunks + 1; ++i) many_chunks += chunk("junk", "");
  many_chunks += chunk("fmt ", fmt_body(1, 1, 16)) + chunk("data", ok);
  struct Case {
    const char* why;
    std::string bytes;
  };
  // Three frames are one short of the four that the earlier test accepts. The LIST case claims
  // 0x7FFFFFFF bytes, so stepping over it lands far beyond the end. Offset 8 in the "AVI " case is
  // where the form type sits, after the magic and the size.
  const Case cases[] = {
      {"empty", ""},
      {"not RIFF", "RIFX" + wave(mono16, ok).substr(4)},
      {"RIFF but not WAVE", wave(mono16, ok).replace(8, 4, "AVI ")},
      {"no data chunk", no_data},
      {"an empty data chunk and nothing after", wave(mono16, "")},
      {"zero channels", wave(Layout{.channels = 0}, ok)},
      {"8-bit", wave(Layout{.bits = 8}, ramp(Layout{.bits = 8}, 128))},
      {"12-bit", wave(Layout{.bits = 12}, ok)},
      {"three frames", wave(mono16, ok.substr(0, 6))},
      {"a chunk size running past the end", wave(Layout{.before_fmt = std::string("LIST\xff\xff\xff\x7f", 8)}, ok)},
      {"too many chunks before the samples", many_chunks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(peaks_of(c.bytes), "null");
  }
}

// The same extraction through the file system, with a missing file and a folder as the paths that
// cannot be read.
TEST(Peaks, FromAFile) {
  // The process id keeps test runs going on at the same time out of each other's folder.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("peaks_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const Layout mono16;
  {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before it is read back.
    std::ofstream(dir / "clip.wav", std::ios::binary) << wave(mono16, ramp(mono16, 128));
  }
  EXPECT_EQ(extract_audio_peaks_native((dir / "clip.wav").string(), kClipPeakCount).dump(), ramp_peaks());
  EXPECT_TRUE(extract_audio_peaks_native((dir / "missing.wav").string(), kClipPeakCount).is_null());
  EXPECT_TRUE(extract_audio_peaks_native(dir.string(), kClipPeakCount).is_null()) << "a folder";
  std::filesystem::remove_all(dir);
}

}  // namespace
