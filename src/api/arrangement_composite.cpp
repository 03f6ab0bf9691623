// The chained Arrangement helpers. Each reads what it needs from Live first, then sends its
// commands one by one; commands already sent stay done when a later one fails.
#include "api/arrangement_composite.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/fields.h"
#include "live/live_protocol.h"
#include "live/live_ranges.h"

namespace corvalink {

namespace {

constexpr std::string_view kNoCuePoints = "Aucun repère";

// Song positions and lengths are in beats; a bar has signature_numerator beats.
constexpr int kDefaultNumerator = 4;
constexpr double kDefaultTempo = 120.0;       // beats per minute
constexpr double kLastCueSpan = 16.0;         // a loop from the last cue spans at least this
constexpr double kMinLoopLength = 1.0;        // two cues at the same time still loop one beat
constexpr int kDefaultPrerollBars = 2;
constexpr int kMaxPrerollBars = 8;
constexpr int kDefaultRecordBars = 4;
constexpr int kMinRecordBars = 1;
constexpr int kMaxRecordBars = 64;
constexpr double kCueTolerance = 0.05;        // a cue point closer than this is "at" a time
constexpr double kStructureTail = 8.0;        // room left after the last section's start
// A cue point without a time never counts as near a section (sections start at beat 0 or later).
constexpr double kUnknownCueTime = -999.0;

// Live takes a moment to arm the arrangement recording before playback may start.
constexpr std::chrono::milliseconds kRecordArmSettle{50};
// Bound on the wait before a fixed-length recording stops: far beyond any real one (64 bars of
// 99 beats at 20 BPM is about 5 hours), it only keeps an absurd numerator from Live from
// overflowing the clock arithmetic of the wait.
constexpr std::chrono::milliseconds kMaxRecordStopDelay = std::chrono::hours(24);
// The delayed job that ends a fixed-length recording: one at a time.
constexpr const char* kRecordStopKey = "fixed_rec_stop";

constexpr const char* kJournalKind = "rec";
constexpr const char* kPerfStartLabel = "Enregistrement Session → Arrangement lancé";
constexpr const char* kPerfFromStartDetail = "Depuis 1.1.1";
constexpr const char* kPerfFromHereDetail = "Position actuelle";
constexpr const char* kPerfStopLabel = "Enregistrement Arrangement terminé";
constexpr const char* kPerfStopDetail = "Retour Arrangement activé";

struct Section {
  std::string name;
  int bar;  // from 1
};

const Section kDefaultSections[] = {
    {"Intro", 1}, {"Break", 17}, {"Drop", 25}, {"Outro", 49}, {"Fin", 61},
};
constexpr const char* kDefaultSectionName = "Section";

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

Json arrangement_info(const ControlServices& s) { return s.live.cmd(live_cmd::kGetArrangementInfo, Json::object()); }

// The "time" of each cue point of Live's arrangement info, as given (`missing` for a cue point
// without one); no cue points when the member is not an array.
std::vector<double> cue_times(const Json& info, double missing) {
  std::vector<double> times;
  const Json& cues = info.at("cue_points");
  if (!cues.is_array()) return times;
  for (const Json& cue : cues.get_array()) times.push_back(cue.at("time").as_number(missing));
  return times;
}

std::vector<double> sorted_cue_times(const Json& info) {
  std::vector<double> times = cue_times(info, 0.0);
  std::sort(times.begin(), times.end());
  return times;
}

std::size_t clamp_index(int wanted, std::size_t count) {
  return static_cast<std::size_t>(std::clamp<long long>(wanted, 0, static_cast<long long>(count) - 1));
}

int beats_per_bar(const Json& info) { return lenient_int(info.at("signature_numerator"), kDefaultNumerator); }

Json flag_params(bool enabled) {
  Json p = Json::object();
  p[live_key::kEnabled] = enabled;
  return p;
}

Json loop_params(bool enabled, double start, double length) {
  Json p = flag_params(enabled);
  p[live_key::kStart] = start;
  p[live_key::kLength] = length;
  return p;
}

Json time_params(double time) {
  Json p = Json::object();
  p[live_key::kTime] = time;
  return p;
}

// For the steps whose failure must not stop the ones after them.
template <typename F>
bool try_command(F&& send) {
  try {
    send();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

Reply no_cue_points() { return error_reply(400, kNoCuePoints); }

// How long `beats` last at `tempo`, in whole milliseconds.
std::chrono::milliseconds beats_duration(double beats, double tempo) {
  const double ms = 60000.0 * beats / std::max(tempo, kLiveMinTempo);  // a recording's length at Live's slowest
  if (!(ms > 0.0)) return std::chrono::milliseconds(0);
  if (ms >= static_cast<double>(kMaxRecordStopDelay.count())) return kMaxRecordStopDelay;
  return std::chrono::milliseconds(static_cast<long long>(ms));
}

// The sections a body asks for, or the default structure when it gives none.
std::vector<Section> requested_sections(const Json& body) {
  const Json& given = body.at("sections");
  if (!given.is_array() || given.size() == 0) return {std::begin(kDefaultSections), std::end(kDefaultSections)};
  std::vector<Section> sections;
  for (const Json& s : given.get_array()) {
    sections.push_back(
        {s.at("name").as_string_or(kDefaultSectionName), std::clamp(lenient_int(s.at("bar"), 1), 1, kLiveMaxSectionBar)});
  }
  return sections;
}

// A cue point of the arrangement, known or to be made by this request's toggle number `toggle`.
constexpr std::size_t kNoToggle = static_cast<std::size_t>(-1);
constexpr std::size_t kNoCue = static_cast<std::size_t>(-1);
struct CueAt {
  double time;
  std::size_t toggle;  // kNoToggle: the arrangement has it already
};

// The cue point at `t`, or kNoCue.
std::size_t cue_near(const std::vector<CueAt>& cues, double t) {
  for (std::size_t i = 0; i < cues.size(); ++i) {
    if (std::fabs(cues[i].time - t) < kCueTolerance) return i;
  }
  return kNoCue;
}

}  // namespace

// Loops from cue point i to the next one; from the last one, to the end of the song (at least
// kLastCueSpan beats).
Reply loop_between_cues(const ControlServices& services, const Json& body) {
  const Json info = arrangement_info(services);
  const std::vector<double> times = sorted_cue_times(info);
  if (times.empty()) return no_cue_points();
  const std::size_t i = clamp_index(lenient_int(body.at("cue_index"), 0), times.size());
  const double start = times[i];
  const double end = i + 1 < times.size()
                         ? times[i + 1]
                         : std::max(info.at("song_length").as_number(start + kLastCueSpan), start + kLastCueSpan);
  const double length = finite_or_zero(std::max(end - start, kMinLoopLength));
  services.live.cmd(live_cmd::kSetLoop, loop_params(true, finite_or_zero(start), length));
  Json result = Json::object();
  result["start"] = finite_or_zero(start);
  result["length"] = length;
  return ok_result(std::move(result));
}

// Plays from a few bars before cue point i, never before the start of the song.
Reply preroll_cue(const ControlServices& services, const Json& body) {
  const Json info = arrangement_info(services);
  const std::vector<double> times = sorted_cue_times(info);
  if (times.empty()) return no_cue_points();
  const std::size_t i = clamp_index(lenient_int(body.at("index"), 0), times.size());
  const double bars = std::clamp(lenient_int(body.at("preroll_bars"), kDefaultPrerollBars), 0, kMaxPrerollBars);
  const double cue_time = times[i];
  const double start = finite_or_zero(std::max(cue_time - bars * beats_per_bar(info), 0.0));
  services.live.cmd(live_cmd::kSetSongTime, time_params(start));
  services.live.cmd(live_cmd::kStartPlayback, Json::object());
  Json result = Json::object();
  result["cue_time"] = finite_or_zero(cue_time);
  result["start_time"] = start;
  return ok_result(std::move(result));
}

// Records a number of bars from the current position over a loop of that length; record mode
// goes off once they have played. The answer does not wait for that. Playback and the loop keep
// running. A later recording replaces the pending stop, which would otherwise cut it short. The
// stop's place in the queue is taken first: without one, nothing reaches Live, since a recording
// started with no stop to come would never end.
Reply fixed_rec(const ControlServices& services, const Json& body) {
  std::optional<DelayedTasks::Slot> stop_slot = services.tasks.reserve(kRecordStopKey);
  if (!stop_slot) return error_reply(503, kTooManyDelayedJobs);
  const int bars = std::clamp(lenient_int(body.at("bars"), kDefaultRecordBars), kMinRecordBars, kMaxRecordBars);
  const Json info = arrangement_info(services);
  const double start = lenient_number(info.at("current_song_time"), 0.0);
  const int numerator = std::max(beats_per_bar(info), 1);
  const double tempo = lenient_number(info.at("tempo"), kDefaultTempo);
  const double length = static_cast<double>(bars) * numerator;

  services.live.cmd(live_cmd::kSetLoop, loop_params(true, start, length));
  services.live.cmd(live_cmd::kSetRecordMode, flag_params(true));
  services.live.cmd(live_cmd::kStartPlayback, Json::object());

  LiveClient& live = services.live;
  stop_slot->run_after(beats_duration(length, tempo), [&live] {
    // Nobody is waiting for this one any more: a failure leaves record mode as it is.
    try_command([&] { live.cmd(live_cmd::kSetRecordMode, flag_params(false)); });
  });

  Json result = Json::object();
  result["bars"] = bars;
  result["start"] = start;
  result["length"] = length;
  return ok_result(std::move(result));
}

// Names the cue point at the start of each section, creating the ones that are missing. A
// section whose cue point cannot be made or named is left out of the answer; the others go on.
Reply create_structure(const ControlServices& services, const Json& body) {
  const Json& given = body.at("sections");
  if (given.is_array() && given.size() > kMaxStructureSections) {
    return error_reply(400, "Too many sections: at most " + std::to_string(kMaxStructureSections));
  }
  const std::vector<Section> sections = requested_sections(body);
  const Json info = arrangement_info(services);
  const double numerator = std::max(beats_per_bar(info), 1);
  // Beats computed in double: a bar near the int limit must not overflow.
  auto start_of = [numerator](const Section& s) { return (static_cast<double>(s.bar) - 1.0) * numerator; };

  double last = 0.0;
  for (const Section& s : sections) last = std::max(last, start_of(s));
  // A cue point can only go where the arrangement reaches; a loop brace out there lengthens it.
  if (last > info.at("song_length").as_number(0.0)) {
    try_command([&] { services.live.cmd(live_cmd::kSetLoop, loop_params(false, 0.0, last + kStructureTail)); });
  }

  // Two batches, two of Live's ticks however many sections: the cue points to make, then every
  // section's name. "toggle" on a time that already has a cue point would remove it, so a time
  // gets one toggle even when several sections start there; a section is named only where its
  // cue point was already, or once the toggle that makes it has succeeded (a section whose toggle
  // failed is left out, and so are the others on that time).
  std::vector<CueAt> cues;
  for (double t : cue_times(info, kUnknownCueTime)) cues.push_back({t, kNoToggle});
  std::vector<LiveRequest> toggles;
  std::vector<std::size_t> cue_of(sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const double t = start_of(sections[i]);
    cue_of[i] = cue_near(cues, t);
    if (cue_of[i] != kNoCue) continue;
    Json toggle = time_params(t);
    toggle[live_key::kAction] = "toggle";
    toggles.push_back({live_cmd::kJumpToCue, std::move(toggle)});
    cue_of[i] = cues.size();
    cues.push_back({t, toggles.size() - 1});
  }
  const std::vector<LiveOutcome> made = services.live.cmd_all(toggles);

  std::vector<LiveRequest> renames;
  std::vector<std::size_t> renamed;  // the section of each rename
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const CueAt& cue = cues[cue_of[i]];
    if (cue.toggle != kNoToggle && made[cue.toggle].failed) continue;
    Json rename = time_params(start_of(sections[i]));
    rename[live_key::kAction] = "rename";
    rename[live_key::kName] = sections[i].name;
    renames.push_back({live_cmd::kJumpToCue, std::move(rename)});
    renamed.push_back(i);
  }
  const std::vector<LiveOutcome> named = services.live.cmd_all(renames);

  Json placed = Json::array();
  for (std::size_t k = 0; k < renamed.size(); ++k) {
    if (named[k].failed) continue;
    const Section& s = sections[renamed[k]];
    Json entry = Json::object();
    entry["name"] = s.name;
    entry["bar"] = s.bar;
    entry["time"] = start_of(s);
    placed.push_back(std::move(entry));
  }
  Json result = Json::object();
  result["sections"] = std::move(placed);
  return ok_result(std::move(result));
}

// Records what the Session plays into the arrangement, from the top of the song unless the body
// says "from_start": false.
Reply perf_to_arr(const ControlServices& services, const Json& body) {
  const bool from_start = body.at("from_start").as_bool(true);
  try_command([&] { services.live.cmd(live_cmd::kSetLoop, flag_params(false)); });
  if (from_start) try_command([&] { services.live.cmd(live_cmd::kSetSongTime, time_params(0.0)); });
  services.live.cmd(live_cmd::kSetRecordMode, flag_params(true));
  std::this_thread::sleep_for(kRecordArmSettle);
  services.live.cmd(live_cmd::kStartPlayback, Json::object());
  services.journal.log_journal(kJournalKind, kPerfStartLabel, from_start ? kPerfFromStartDetail : kPerfFromHereDetail);
  Json result = Json::object();
  result["recording"] = true;
  return ok_result(std::move(result));
}

// Ends a performance recording: each step is tried even when the one before failed, so that a
// stuck transport still leaves record mode off and the tracks back on the arrangement.
Reply perf_stop(const ControlServices& services, const Json&) {
  try_command([&] { services.live.cmd(live_cmd::kStopPlayback, Json::object()); });
  try_command([&] { services.live.cmd(live_cmd::kSetRecordMode, flag_params(false)); });
  try_command([&] { services.live.cmd(live_cmd::kBackToArranger, Json::object()); });
  services.journal.log_journal(kJournalKind, kPerfStopLabel, kPerfStopDetail);
  Json result = Json::object();
  result["stopped"] = true;
  return ok_result(std::move(result));
}

// Arms (or disarms) every track of the set; "count" says how many Live accepted.
Reply arm_all(const ControlServices& services, const Json& body) {
  const bool enabled = body.at("enabled").as_bool(true);
  const Json snapshot = services.snapshot.fetch_full_state(false);
  // Sent as one batch, which Live carries out in one tick.
  std::vector<LiveRequest> requests;
  const Json& tracks = snapshot.at("tracks");
  if (tracks.is_array()) {
    for (const Json& track : tracks.get_array()) {
      const int index = lenient_int(track.at("index"), -1);
      if (index < 0) continue;
      Json params = Json::object();
      params[live_key::kTrackIndex] = index;
      params[live_key::kArm] = enabled;
      requests.push_back({live_cmd::kSetTrackArm, std::move(params)});
    }
  }
  int count = 0;
  for (const LiveOutcome& outcome : services.live.cmd_all(requests)) count += outcome.failed ? 0 : 1;
  services.snapshot.invalidate_cache();
  Json result = Json::object();
  result["armed"] = enabled;
  result["count"] = count;
  return ok_result(std::move(result));
}

}  // namespace corvalink
