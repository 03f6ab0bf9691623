// Building the pushed messages. Member names are the snapshot's, so a phone merges them as read.
#include "sim/push/push_messages.h"

#include <cmath>
#include <string>

#include "live/volume_curve.h"
#include "sim/set/palette.h"
#include "sim/set/views.h"

namespace corvalink::sim {

namespace {

// Room left in a datagram for the "seq" member added to a finished message.
constexpr std::size_t kSeqRoom = 32;
// The list member of each message that can grow with the set, and so may be cut into parts.
constexpr const char* kSplitLists[] = {"slots", "tracks", "levels"};

double three_decimals(double v) { return std::round(v * 1000.0) / 1000.0; }

Json level_json(const Level& l) { return JsonArray{three_decimals(l.left), three_decimals(l.right)}; }

Json slot_json(int track, int scene, const SlotView& s) {
  Json j = JsonObject{{"track", track},
                      {"scene", scene},
                      {"has_clip", s.has_clip},
                      {"is_playing", s.is_playing},
                      {"is_triggered", false},
                      {"is_recording", false}};
  if (!s.has_clip) return j;
  j["name"] = s.name;
  j["color"] = palette_rgb(s.color_index);
  return j;
}

// The members of a track's mixer that differ, with its index; null when none does.
Json mixer_changes(int index, const MixerView& was, const MixerView& now) {
  Json j = JsonObject{{"index", index}};
  if (now.volume != was.volume) {
    j["volume"] = now.volume;
    j["volume_db"] = volume_to_db(now.volume);
    j["volume_str"] = format_db(now.volume);
  }
  if (now.pan != was.pan) j["panning"] = now.pan;
  if (now.sends != was.sends) j["sends"] = JsonArray(now.sends.begin(), now.sends.end());
  if (now.mute != was.mute) j["mute"] = now.mute;
  if (now.solo != was.solo) j["solo"] = now.solo;
  if (now.arm != was.arm) j["arm"] = now.arm;
  return j.get_object().size() > 1 ? j : Json();
}

Json selection_message(const PushView& v) {
  return JsonObject{{"t", "selection"}, {"selected_track", v.selected_track}, {"selected_scene", v.selected_scene}};
}

void add_shape_changes(const PushView& before, const PushView& after, std::vector<Json>& out) {
  Json what = Json::array();
  if (before.tracks_key != after.tracks_key) what.get_array().push_back("tracks");
  if (before.scenes_key != after.scenes_key) what.get_array().push_back("scenes");
  if (before.devices_key != after.devices_key) what.get_array().push_back("devices");
  if (!what.get_array().empty()) out.push_back(JsonObject{{"t", "structure"}, {"what", std::move(what)}});
}

bool same_shape(const PushView& a, const PushView& b) {
  if (a.slots.size() != b.slots.size()) return false;
  for (std::size_t i = 0; i < a.slots.size(); ++i) {
    if (a.slots[i].size() != b.slots[i].size() || a.mixer[i].sends.size() != b.mixer[i].sends.size()) return false;
  }
  return a.tracks_key == b.tracks_key;
}

void add_slot_changes(const PushView& before, const PushView& after, std::vector<Json>& out) {
  Json slots = Json::array();
  for (std::size_t t = 0; t < after.slots.size(); ++t) {
    for (std::size_t s = 0; s < after.slots[t].size(); ++s) {
      if (before.slots[t][s] == after.slots[t][s]) continue;
      slots.get_array().push_back(slot_json(static_cast<int>(t), static_cast<int>(s), after.slots[t][s]));
    }
  }
  if (!slots.get_array().empty()) out.push_back(JsonObject{{"t", "slots"}, {"slots", std::move(slots)}});
}

void add_mixer_changes(const PushView& before, const PushView& after, std::vector<Json>& out) {
  Json tracks = Json::array();
  for (std::size_t t = 0; t < after.mixer.size(); ++t) {
    Json row = mixer_changes(static_cast<int>(t), before.mixer[t], after.mixer[t]);
    if (!row.is_null()) tracks.get_array().push_back(std::move(row));
  }
  const bool master_moved = before.master.volume != after.master.volume || before.master.pan != after.master.pan;
  if (tracks.get_array().empty() && !master_moved) return;
  Json msg = JsonObject{{"t", "mixer"}, {"tracks", std::move(tracks)}};
  if (master_moved) msg["master"] = JsonObject{{"volume", after.master.volume}, {"panning", after.master.pan}};
  out.push_back(std::move(msg));
}

// Splits `message`'s list in two halves, each a message of its own; meter parts keep where
// their tracks start, and the master stays with the part that ends the list.
std::pair<Json, Json> halves(const Json& message, const char* list) {
  const JsonArray& items = message.at(list).get_array();
  const std::size_t mid = items.size() / 2;
  Json first = message, second = message;
  first[list] = JsonArray(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(mid));
  second[list] = JsonArray(items.begin() + static_cast<std::ptrdiff_t>(mid), items.end());
  if (message.get_object().contains("first")) {
    second["first"] = message.at("first").as_int() + static_cast<std::int64_t>(mid);
    first.get_object().erase("master");
  }
  return {std::move(first), std::move(second)};
}

void cut(const Json& message, std::vector<Json>& parts) {
  if (message.dump().size() + kSeqRoom <= kPushDatagramLimit) {
    parts.push_back(message);
    return;
  }
  for (const char* list : kSplitLists) {
    if (!message.get_object().contains(list) || message.at(list).get_array().size() < 2) continue;
    auto [first, second] = halves(message, list);
    cut(first, parts);
    cut(second, parts);
    return;
  }
  // One item larger than a datagram (a clip name cannot be): the bridge cuts it, as any.
  parts.push_back(message);
}

}  // namespace

Json song_message(const SongView& s) {
  return JsonObject{{"t", "song"},
                    {"is_playing", s.is_playing},
                    {"tempo", s.tempo},
                    {"current_song_time", s.current_song_time},
                    {"loop", s.loop},
                    {"loop_start", s.loop_start},
                    {"loop_length", s.loop_length},
                    {"metronome", s.metronome},
                    {"record_mode", s.record_mode}};
}

Json meters_message(const MeterLevels& levels) {
  Json list = Json::array();
  list.get_array().reserve(levels.tracks.size());
  for (const Level& l : levels.tracks) list.get_array().push_back(level_json(l));
  return JsonObject{{"t", "meters"}, {"first", 0}, {"levels", std::move(list)}, {"master", level_json(levels.master)}};
}

std::vector<Json> change_messages(const PushView* before, const PushView& after) {
  std::vector<Json> out;
  if (!before) {
    out.push_back(song_message(after.song));
    out.push_back(selection_message(after));
    return out;
  }
  // The pusher's period keeps a moving position to its rate.
  if (!before->song.same_settings(after.song) || after.song.current_song_time != before->song.current_song_time) {
    out.push_back(song_message(after.song));
  }
  add_shape_changes(*before, after, out);
  if (same_shape(*before, after)) {
    add_slot_changes(*before, after, out);
    add_mixer_changes(*before, after, out);
  }
  if (before->selected_track != after.selected_track || before->selected_scene != after.selected_scene) {
    out.push_back(selection_message(after));
  }
  return out;
}

std::vector<std::string> datagrams(Json message, long long& next_seq) {
  std::vector<Json> parts;
  cut(message, parts);
  std::vector<std::string> out;
  out.reserve(parts.size());
  for (Json& part : parts) {
    part["seq"] = next_seq++;
    out.push_back(part.dump());
  }
  return out;
}

}  // namespace corvalink::sim
