// Note parsing, audio-clip settings and loop tiling, shared by session and arrangement clips.
#include "sim/set/clip_edit.h"

#include <algorithm>
#include <cmath>

#include "sim/commands/command_error.h"
#include "sim/commands/params.h"

namespace corvalink::sim {

namespace {

// Turns JSON notes into a checked, sorted list and back, and edits clips and a track's arrangement
// through functions that keep no state between calls. Each incoming note passes through a tuple or
// object reader, then one shared range check, and the whole list is sorted last. Audio settings
// are merged into a copy that replaces the caller's clip only once it has passed. Fitting a clip
// to a length either tiles its notes or cuts them.
constexpr int kMaxPitchShift = 48;   // semitones either way
constexpr double kMaxFineShift = 50.0;  // cents either way
constexpr std::size_t kMaxNotes = 100000;  // per clip
constexpr int kMaxLoopRepeats = 10000;     // bounds tiling a very short loop over a long length

// The size is tested before any element is indexed. The fifth field is optional, so [60, 0, 1,
// 100] reads as an unmuted note.
Note note_from_tuple(const Json& t, std::size_t i) {
  const JsonArray& a = t.get_array();
  if (a.size() < 4) throw CommandError("Note " + std::to_string(i) + " needs pitch, start, duration and velocity");
  for (std::size_t k = 0; k < 4; ++k) {
    if (!a[k].is_int() && !a[k].is_number()) throw CommandError("Note " + std::to_string(i) + " has a non-numeric field");
  }
  Note n;
  n.pitch = static_cast<int>(a[0].as_int());
  n.start = a[1].as_number();
  n.duration = a[2].as_number();
  n.velocity = static_cast<int>(a[3].as_number());
  n.mute = a.size() > 4 && a[4].as_bool();
  return n;
}

Note note_from_object(const Json& o) {
  const Params p(o);
  Note n;
  // The default of -1 lies outside the MIDI range, so a note without a pitch is refused by
  // check_note rather than given one.
  n.pitch = p.integer("pitch", -1);
  // "start_time" wins when both spellings are present; "start" is only the fallback.
  n.start = p.number("start_time", p.number("start", 0.0));
  n.duration = p.number("duration", 0.25);
  n.velocity = static_cast<int>(std::lround(p.number("velocity", 100.0)));
  n.mute = p.flag("mute", false);
  return n;
}

void check_note(const Note& n, std::size_t i) {
  const std::string which = "Note " + std::to_string(i);
  if (n.pitch < 0 || n.pitch >= kMidiNotes) throw CommandError(which + " has pitch " + std::to_string(n.pitch) + " out of range");
  if (n.start < 0.0) throw CommandError(which + " starts before the clip");
  // Written as a negated comparison so that NaN is refused along with zero and negative durations.
  if (!(n.duration > 0.0)) throw CommandError(which + " has no duration");
  if (n.velocity < 1 || n.velocity > 127) throw CommandError(which + " has velocity " + std::to_string(n.velocity) + " out of range");
}

// Equal starts fall back to pitch, so 67 and 60 struck together at beat 2 come out as 60, 67.
bool earlier(const Note& a, const Note& b) { return a.start != b.start ? a.start < b.start : a.pitch < b.pitch; }

}  // namespace

std::vector<Note> parse_notes(const Json& notes) {
  if (!notes.is_array()) throw CommandError("Parameter notes must be an array");
  if (notes.size() > kMaxNotes) throw CommandError("Too many notes");
  std::vector<Note> out;
  std::size_t i = 0;
  for (const Json& item : notes.get_array()) {
    Note n;
    if (item.is_array()) {
      n = note_from_tuple(item, i);
    } else if (item.is_object()) {
      n = note_from_object(item);
    } else {
      throw CommandError("Note " + std::to_string(i) + " must be an object");
    }
    // The index in an error message is the position in the input array, which holds because
    // sorting waits until every note has been read.
    check_note(n, i++);
    out.push_back(n);
  }
  std::stable_sort(out.begin(), out.end(), earlier);
  return out;
}

Json notes_json(const std::vector<Note>& notes) {
  Json out = Json::array();
  for (const Note& n : notes) {
    out.push_back(JsonObject{{"pitch", n.pitch},
                             {"start_time", n.start},
                             {"duration", n.duration},
                             {"velocity", n.velocity},
                             {"mute", n.mute}});
  }
  return out;
}

void apply_audio_settings(Clip& clip, const Json& settings) {
  const Params p(settings);
  if (clip.is_midi) throw CommandError("Clip is not an audio clip");
  // Read and check everything first so that a bad member leaves the clip untouched.
  Clip c = clip;
  // Each current value serves as the default, so members left out of the settings keep what the
  // clip had.
  c.name = p.text("name", c.name);
  c.gain = p.number("gain", c.gain);
  c.pitch_coarse = p.integer("pitch_coarse", c.pitch_coarse);
  c.pitch_fine = p.number("pitch_fine", c.pitch_fine);
  c.warping = p.flag("warping", c.warping);
  c.warp_mode = p.text("warp_mode", c.warp_mode);
  c.looping = p.flag("looping", c.looping);
  c.loop_start = p.number("loop_start", c.loop_start);
  c.loop_end = p.number("loop_end", c.loop_end);
  c.muted = p.flag("muted", c.muted);
  c.color_index = p.integer("color_index", c.color_index);
  if (c.gain < 0.0 || c.gain > 1.0) throw CommandError("Gain must be between 0 and 1");
  if (std::abs(c.pitch_coarse) > kMaxPitchShift) throw CommandError("pitch_coarse must be between -48 and 48");
  if (std::abs(c.pitch_fine) > kMaxFineShift) throw CommandError("pitch_fine must be between -50 and 50");
  // Tests the merged pair, not just what was sent: with loop_start at 4, settings holding only a
  // loop_end of 3 are refused.
  if (!(c.loop_end > c.loop_start) || c.loop_start < 0.0) throw CommandError("Loop end must be after loop start");
  if (c.color_index < 0 || c.color_index >= kPaletteSize) throw CommandError("Color index " + std::to_string(c.color_index) + " out of range");
  static const char* const kWarpModes[] = {"beats", "tones", "texture", "repitch", "complex", "complex_pro"};
  if (std::find(std::begin(kWarpModes), std::end(kWarpModes), c.warp_mode) == std::end(kWarpModes)) {
    throw CommandError("Unknown warp mode: " + c.warp_mode);
  }
  // The only write to the caller's clip, placed after the last check that can throw.
  clip = std::move(c);
}

void extend_loop(Clip& clip, double length) {
  const double loop = clip.length;
  // Without a positive loop, or when the target is no longer than the loop, there is nothing to
  // repeat: only the length changes, and notes and loop_end stay as they are.
  if (!(loop > 0.0) || !(length > loop)) {
    clip.length = length;
    return;
  }
  std::vector<Note> tiled;
  int repeats = 0;
  // Each pass copies the notes one loop further on. Extending 4 beats to 10 uses offsets 0, 4 and
  // 8: a note at 1 lands on 1, 5 and 9, while a note at 3 lands on 3 and 7 and its copy at 11 is
  // dropped.
  for (double offset = 0.0; offset < length && tiled.size() < kMaxNotes && repeats++ < kMaxLoopRepeats; offset += loop) {
    for (Note n : clip.notes) {
      n.start += offset;
      if (n.start < length && tiled.size() < kMaxNotes) tiled.push_back(n);
    }
    if (clip.notes.empty()) break;
  }
  // A note starting past the old length can land after notes of the next pass, so appending alone
  // does not guarantee order: with a loop of 4, notes at 1 and 6 give 1, 6, 5, 10.
  std::stable_sort(tiled.begin(), tiled.end(), earlier);
  clip.notes = std::move(tiled);
  clip.length = length;
  clip.loop_end = clip.loop_start + length;
}

int place_arrangement_clip(Track& t, ArrangementClip a) {
  // upper_bound puts a clip after those with the same start: adding one at 4 to starts 0, 4, 8
  // returns index 2.
  auto at = std::upper_bound(t.arrangement.begin(), t.arrangement.end(), a.start,
                             [](double s, const ArrangementClip& x) { return s < x.start; });
  at = t.arrangement.insert(at, std::move(a));
  return static_cast<int>(at - t.arrangement.begin());
}

Clip fit_to_length(Clip c, double length) {
  if (length > c.length) {
    extend_loop(c, length);
    return c;
  }
  // The end is exclusive: cutting to 4 beats drops a note that starts exactly at 4.
  std::erase_if(c.notes, [&](const Note& n) { return n.start >= length; });
  c.length = length;
  c.loop_end = std::min(c.loop_end, c.loop_start + length);
  return c;
}

}  // namespace corvalink::sim
