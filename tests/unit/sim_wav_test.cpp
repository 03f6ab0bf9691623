// The WAV layouts behind the simulator's audio clips, read back the way a RIFF reader must: walking
// the chunks with their pad bytes, then checking the "fmt " fields and the sine in the samples.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "sim/data/demo_set.h"
#include "sim/data/wav.h"
#include "support/sim_model.h"

using namespace corvalink;

namespace {

using testsupport::sim_json_at;
using testsupport::SimHarness;

// Format tags as they stand in the first two bytes of the "fmt " body. kPcm and kFloat also serve
// as sub-formats: under kExtensible the tag itself does not tell integers from floats.
constexpr std::uint16_t kPcm = 1;
constexpr std::uint16_t kFloat = 3;
constexpr std::uint16_t kExtensible = 0xFFFE;
constexpr std::size_t kCheckedFrames = 32;  // early enough that the beat's decay is still below kTolerance
constexpr double kTolerance = 0.01;         // of full scale

// What one named layout must look like on disk. check_file compares these values with the bytes,
// so they are written out here rather than taken from the writer under test.
struct Layout {
  const char* name;
  const char* why;
  // Each four-character tag is followed by "|", the form check_file builds; the space in "fmt " is
  // part of the tag.
  const char* chunks;  // the chunk tags in file order
  std::uint16_t tag;
  std::uint16_t channels;
  std::uint16_t bits;
  // 16 for the plain header, 18 when cbSize follows it, and 40 for the extensible header, which
  // adds 22 bytes after cbSize.
  std::uint32_t fmt_size;
  std::uint16_t sub_format;  // the extensible header's sub-format; 0 without one
};

// Needs one row per layout in sim::wav_formats(): the first test fails both for a layout without a
// row and for a row without a layout.
const Layout kLayouts[] = {
    {"pcm16", "the default", "fmt |data|", kPcm, 1, 16, 16, 0},
    {"pcm24", "3-byte samples; the odd frame count makes an odd data chunk and its pad byte", "fmt |data|", kPcm, 1, 24, 16, 0},
    {"pcm32", "4-byte integers, not to be taken for floats", "fmt |data|", kPcm, 1, 32, 16, 0},
    {"float32", "IEEE float: cbSize makes an 18-byte fmt, and a fact chunk precedes data", "fmt |fact|data|", kFloat, 1, 32, 18, 0},
    {"pcm16_stereo", "interleaved frames, left louder than right", "fmt |data|", kPcm, 2, 16, 16, 0},
    {"pcm24_stereo", "3-byte interleaved frames", "fmt |data|", kPcm, 2, 24, 16, 0},
    {"float32_stereo", "interleaved floats", "fmt |fact|data|", kFloat, 2, 32, 18, 0},
    {"pcm24_extensible", "tag 0xFFFE: only the sub-format says PCM", "fmt |data|", kExtensible, 1, 24, 40, kPcm},
    {"float32_extensible", "tag 0xFFFE: only the sub-format says float", "fmt |fact|data|", kExtensible, 1, 32, 40, kFloat},
    {"pcm24_stereo_extensible", "extensible with a two-speaker channel mask", "fmt |data|", kExtensible, 2, 24, 40, kPcm},
    {"pcm16_list_before_fmt", "an odd-sized LIST before fmt", "LIST|fmt |data|", kPcm, 1, 16, 16, 0},
    {"pcm16_list_before_data", "an odd-sized LIST between fmt and data", "fmt |LIST|data|", kPcm, 1, 16, 16, 0},
};

// Gives null for an unknown name, which callers must check; otherwise the pointer is into the
// static table and stays valid.
const Layout* layout_named(const std::string& name) {
  for (const Layout& l : kLayouts) {
    if (name == l.name) return &l;
  }
  return nullptr;
}

// Reads a little-endian number of up to 4 bytes, starting from its highest byte: 44 AC gives 0xAC,
// then 0xAC44, which is 44100. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended over the others. The caller must make sure the range lies inside the string.
std::uint32_t le(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

// Binary mode matters because samples can hold any byte value, line endings included. An
// unreadable file gives an empty string, which walk() reports as a missing header.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Chunk {
  std::string tag;
  std::size_t body;  // offset of the chunk's data
  // As stored in the file, so without the pad byte.
  std::uint32_t size;
};

// Walks the chunks after "WAVE", requiring each to fit, odd ones to be followed by a zero pad
// byte, and the last to end exactly where the RIFF size says the file ends.
std::vector<Chunk> walk(const std::string& wav) {
  std::vector<Chunk> chunks;
  // The length is tested first because substr throws when its start lies past the end of the
  // string.
  if (wav.size() < 12 || wav.substr(0, 4) != "RIFF" || wav.substr(8, 4) != "WAVE") {
    ADD_FAILURE() << "no RIFF/WAVE header";
    return chunks;
  }
  // The RIFF size leaves out the 8 bytes of the "RIFF" tag and of the size field itself.
  EXPECT_EQ(le(wav, 4, 4), wav.size() - 8) << "RIFF size";
  std::size_t at = 12;
  // Goes on only while a whole 8-byte chunk header is left; a shorter remainder ends the loop and
  // is caught by the check after it.
  while (at + 8 <= wav.size()) {
    const Chunk c{wav.substr(at, 4), at + 8, le(wav, at + 4, 4)};
    // The next chunk starts at an even offset: 11025 mono frames of 3 bytes make 33075, so the
    // walk moves on by 33076.
    const std::size_t padded = c.size + c.size % 2;
    // Must come before the pad byte is read, and it also lets check_file read inside a listed
    // chunk without going past the end of the file.
    if (c.body + padded > wav.size()) {
      ADD_FAILURE() << "chunk " << c.tag << " of " << c.size << " bytes runs past the end";
      return chunks;
    }
    if (c.size % 2 != 0) {
      EXPECT_EQ(wav[c.body + c.size], '\0') << "pad byte after " << c.tag;
    }
    chunks.push_back(c);
    at = c.body + padded;
  }
  EXPECT_EQ(at, wav.size()) << "bytes after the last chunk";
  return chunks;
}

// Returns one sample scaled so that full scale is 1.0, whatever the layout.
double decode(const std::string& wav, std::size_t at, const Layout& l) {
  const bool is_float = l.tag == kFloat || l.sub_format == kFloat;
  const std::uint32_t raw = le(wav, at, l.bits / 8);
  // The four bytes are reinterpreted as a float, not converted by value; the float rows all have
  // 32 bits.
  if (is_float) return std::bit_cast<float>(raw);
  // For 24 bits the shift is 8: 0x800000 becomes 0x80000000, a negative int32, and shifting back
  // gives -8388608, which divided by 2^23 is -1.0. For 32 bits the shift is 0.
  const int unused = 32 - l.bits;  // shifting up and back sign-extends 16- and 24-bit samples
  return static_cast<double>(static_cast<std::int32_t>(raw << unused) >> unused) / std::ldexp(1.0, l.bits - 1);
}

// Checks a written file against its layout; `frames` is checked when known. The samples must be a
// sine at `frequency_hz` starting at sim::kWavPeak, its right channel (if any) at sim::kWavRightLevel of that.
void check_file(const std::string& wav, const Layout& l, double frequency_hz, std::uint32_t frames) {
  const std::vector<Chunk> chunks = walk(wav);
  std::string tags;
  std::map<std::string, Chunk> by_tag;
  for (const Chunk& c : chunks) {
    tags += c.tag + "|";
    by_tag.emplace(c.tag, c);
  }
  // Has to stop the function on a mismatch, since the lookups by tag below throw if "fmt " or
  // "data" is absent.
  ASSERT_EQ(tags, l.chunks);
  if (by_tag.contains("LIST")) {
    EXPECT_EQ(by_tag.at("LIST").size % 2, 1u) << "the LIST chunk must be odd-sized for its pad byte to matter";
  }

  const Chunk& fmt = by_tag.at("fmt ");
  const std::size_t f = fmt.body;
  // Bytes per frame across the channels: 2 channels of 24 bits give 6, and so a byte rate of
  // 264600.
  const std::uint32_t block_align = l.channels * l.bits / 8u;
  ASSERT_EQ(fmt.size, l.fmt_size);
  EXPECT_EQ(le(wav, f, 2), l.tag);
  EXPECT_EQ(le(wav, f + 2, 2), l.channels);
  EXPECT_EQ(le(wav, f + 4, 4), 44100u);
  EXPECT_EQ(le(wav, f + 8, 4), 44100u * block_align) << "byte rate";
  EXPECT_EQ(le(wav, f + 12, 2), block_align);
  EXPECT_EQ(le(wav, f + 14, 2), l.bits);
  if (l.fmt_size >= 18) {
    // cbSize counts the bytes that follow it: 0 in an 18-byte chunk, 22 in a 40-byte one.
    EXPECT_EQ(le(wav, f + 16, 2), l.fmt_size - 18) << "cbSize";
  }
  if (l.sub_format != 0) {
    EXPECT_EQ(le(wav, f + 18, 2), l.bits) << "valid bits";
    // 0x3 is front left plus front right; 0x4 is front centre, used for mono.
    EXPECT_EQ(le(wav, f + 20, 4), l.channels == 2 ? 0x3u : 0x4u) << "channel mask";
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // The GUID's first two bytes hold the sub-format, so only the other 14 are the same for PCM
    // and float.
    const std::string guid_tail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    EXPECT_EQ(le(wav, f + 24, 2), l.sub_format);
    EXPECT_EQ(wav.substr(f + 26, 14), guid_tail) << "KSDATAFORMAT_SUBTYPE GUID";
  }

  const Chunk& data = by_tag.at("data");
  ASSERT_GT(data.size, 0u);
  EXPECT_EQ(data.size % block_align, 0u);
  // 0 means that the caller does not know the length, as with the demo's clips.
  if (frames != 0) {
    EXPECT_EQ(data.size, frames * block_align);
  }
  if (by_tag.contains("fact")) {
    // The fact chunk counts frames, so a stereo pair counts once.
    EXPECT_EQ(le(wav, by_tag.at("fact").body, 4), data.size / block_align) << "fact frames";
  }

  // Keeps the loop below inside the data chunk.
  ASSERT_GE(data.size, kCheckedFrames * block_align);
  const double levels[] = {sim::kWavPeak, sim::kWavPeak * sim::kWavRightLevel};
  // Starts at frame 1 because the sine is 0 at frame 0 whatever its frequency or level, so that
  // frame would tell nothing.
  for (std::size_t i = 1; i < kCheckedFrames; ++i) {
    const double sine = std::sin(2.0 * std::numbers::pi * frequency_hz * static_cast<double>(i) / 44100.0);
    for (std::size_t ch = 0; ch < l.channels; ++ch) {
      // In pcm24_stereo, frame 1 of the right channel lies at 6 + 3 = 9 bytes into the data.
      const double got = decode(wav, data.body + i * block_align + ch * l.bits / 8, l);
      ASSERT_NEAR(got, levels[ch] * sine, kTolerance) << "frame " << i << " channel " << ch;
    }
  }
  double peak = 0.0;
  // Covers the whole file, beyond the frames compared with the sine, but steps by whole frames and
  // so decodes the first channel only.
  for (std::size_t at = data.body; at < data.body + data.size; at += block_align) peak = std::max(peak, std::abs(decode(wav, at, l)));
  EXPECT_LE(peak, 1.0) << "within full scale";
}

TEST(SimWav, EachLayoutIsAWellFormedFileOfTheSine) {
  // One cycle is 44.1 frames, so the 31 compared frames reach past the half cycle and include
  // negative samples, which exercises the sign extension in decode().
  constexpr double kFrequency = 1000.0;  // Hz
  constexpr double kSeconds = 0.25;      // 11025 frames: odd, so 3-byte mono data needs a pad byte
  constexpr std::uint32_t kFrames = 11025;
  // The layouts share one path, so each write must fully replace the file before it; leftover
  // bytes would fail the size checks in walk().
  const std::string path = testing::TempDir() + "sim_wav_test.wav";
  std::set<std::string> written;
  for (const sim::NamedWavFormat& named : sim::wav_formats()) {
    const std::string name(named.name);
    SCOPED_TRACE(name);
    const Layout* l = layout_named(name);
    if (l == nullptr) {
      // Records the failure and goes on, so that one missing row does not hide the results of the
      // other layouts.
      ADD_FAILURE() << "no row for this layout";
      continue;
    }
    SCOPED_TRACE(l->why);
    written.insert(name);
    const auto format = sim::wav_format_named(name);
    // Stops the test before the optional is dereferenced.
    ASSERT_TRUE(format.has_value());
    ASSERT_TRUE(sim::write_sine_wav(path, kFrequency, kSeconds, 120.0, *format));
    check_file(read_file(path), *l, kFrequency, kFrames);
  }
  std::remove(path.c_str());
  EXPECT_EQ(written.size(), std::size(kLayouts)) << "every row names a layout the simulator writes";
  EXPECT_FALSE(sim::wav_format_named("pcm8").has_value());
}

TEST(SimWav, DemoVocalClipsHaveTheLayoutsTheDemoNames) {
  // The expected layouts and frequencies come from the demo description itself, so changing a
  // vocal clip there needs no change here, as long as the layouts stay distinct.
  const Json vocals = sim_json_at(sim::demo_set_description(), "tracks/4");
  ASSERT_EQ(vocals.at("name"), Json("Vocals"));
  SimHarness h;
  std::set<std::string> layouts;
  // `described` is the clip's entry in the description, `detail` the simulator's answer for the
  // same clip. The ASSERT inside leaves only this lambda, so the remaining clips are still
  // checked.
  auto check = [&](const Json& described, const Json& detail) {
    const std::string name = described.at("wav_format").as_string();
    SCOPED_TRACE(detail.at("name").as_string() + " " + name);
    layouts.insert(name);
    const Layout* l = layout_named(name);
    ASSERT_NE(l, nullptr);
    check_file(read_file(detail.at("file_path").as_string()), *l, described.at("frequency").as_number(), 0);
  };
  for (const Json& c : vocals.at("clips").get_array()) {
    // Clips are addressed by their slot, which need not be their position in the description's
    // array.
    check(c, h.ok("get_clip_notes", Json(JsonObject{{"track_index", 4}, {"clip_index", c.at("slot")}})));
  }
  const Json& arranged = sim_json_at(vocals, "arrangement/0");
  check(arranged, h.ok("get_arrangement_clip_detail", Json(JsonObject{{"track_index", 4}, {"clip_index", 0}})));
  // The set drops repeats, so two clips sharing a layout would leave fewer than 4.
  EXPECT_EQ(layouts.size(), 4u) << "the three session clips and the arranged one each in a different layout";
}

}  // namespace
