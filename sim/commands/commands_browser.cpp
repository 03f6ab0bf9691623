// Browser commands: the category tree, the items under a path, and loading an item onto a track
// or into a drum pad.
#include <algorithm>

#include "sim/data/browser.h"
#include "sim/commands/command_error.h"
#include "sim/commands/command_table.h"
#include "sim/data/device_catalog.h"
#include "sim/set/drum_pads.h"

namespace corvalink::sim {

namespace {

constexpr int kTreeDepth = 3;  // category, device or folder, preset

// Pads a kit preset fills, General MIDI drum notes.
constexpr std::pair<int, const char*> kKitPads[] = {{36, "Kick"}, {38, "Snare"}, {39, "Clap"}, {42, "Closed Hat"}, {46, "Open Hat"}};

Json get_browser_tree(CommandContext&, const Params& p) {
  const std::string type = p.text(live_key::kCategoryType, "instruments");
  Json categories = Json::array();
  if (type == "all") {
    for (const BrowserItem& c : browser_categories()) categories.push_back(browser_item_json(c, kTreeDepth));
  } else {
    const BrowserItem* c = browser_category(type);
    if (!c) throw CommandError("Unknown browser category: " + type);
    categories.push_back(browser_item_json(*c, kTreeDepth));
  }
  return JsonObject{{"category_type", type}, {"categories", categories}};
}

Json get_browser_items_at_path(CommandContext&, const Params& p) {
  const std::string path = p.text(live_key::kPath, "");
  const BrowserItem* at = browser_item_at_path(path);
  if (!at) throw CommandError("Browser path not found: " + path);
  Json items = Json::array();
  for (const BrowserItem& c : at->children) items.push_back(browser_item_json(c, 0));
  return JsonObject{{"path", path}, {"name", at->name}, {"uri", at->uri}, {"items", items}};
}

const BrowserItem& loadable_item(const Params& p) {
  const std::string uri = p.text(live_key::kItemUri, "");
  const BrowserItem* item = browser_item_by_uri(uri);
  if (!item) throw CommandError("Browser item not found: " + uri);
  if (!item->is_loadable()) throw CommandError("Browser item is not loadable: " + item->name);
  return *item;
}

Device device_for(const BrowserItem& item) {
  Device d = make_device(item.device);
  d.name = item.device_name();  // "Bass - Deep.adv" loads as "Bass - Deep"
  if (item.kind == LoadKind::kDrumKit && item.name != "Drum Rack") {
    for (const auto& [note, name] : kKitPads) d.pads.push_back({note, name, name});
  }
  return d;
}

bool is_instrument(LoadKind k) { return k == LoadKind::kInstrument || k == LoadKind::kDrumKit || k == LoadKind::kSample; }

// Instruments replace the track's instrument (or go after its MIDI effects); MIDI effects go
// before the instrument; audio effects go at the end of the chain.
Json load_browser_item(CommandContext& ctx, const Params& p) {
  const int track_index = p.integer(live_key::kTrackIndex, 0);
  Track& t = ctx.set.track(track_index);
  const BrowserItem& item = loadable_item(p);
  const bool needs_midi = is_instrument(item.kind) || item.kind == LoadKind::kMidiEffect;
  if (needs_midi && t.kind != TrackKind::kMidi) {
    throw CommandError("Cannot load " + item.name + " onto track " + std::to_string(track_index) + ": it is not a MIDI track");
  }
  Device d = device_for(item);
  auto& chain = t.devices;
  std::size_t at = chain.size();
  if (item.kind == LoadKind::kMidiEffect) {
    at = 0;
  } else if (is_instrument(item.kind)) {
    auto instrument = std::find_if(chain.begin(), chain.end(), [](const Device& x) { return x.type == "instrument"; });
    if (instrument != chain.end()) {
      at = static_cast<std::size_t>(instrument - chain.begin());
      chain.erase(instrument);
    } else {
      at = static_cast<std::size_t>(std::count_if(chain.begin(), chain.end(), [](const Device& x) { return x.type == "midi_effect"; }));
    }
  }
  chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(at), std::move(d));
  return JsonObject{{"loaded", true}, {"track_index", track_index}, {"device_index", static_cast<int>(at)},
                    {"name", chain[at].name}};
}

Json load_drum_pad(CommandContext& ctx, const Params& p) {
  const int track_index = p.integer(live_key::kTrackIndex, 0);
  Device& rack = drum_rack_on(ctx.set, track_index);
  const BrowserItem& item = loadable_item(p);
  if (!is_instrument(item.kind)) throw CommandError("Only instruments and samples can be loaded into a drum pad");
  DrumPad& pad = drum_pad(rack, p.integer(live_key::kPadNote, 36));
  pad.name = item.device_name();
  pad.chain = item.device_name();
  return JsonObject{{"loaded", true}, {"track_index", track_index}, {"pad_note", pad.note}, {"name", pad.name}};
}

}  // namespace

void add_browser_commands(CommandTable& t) {
  add_command(t, live_cmd::kGetBrowserTree, {get_browser_tree, Kind::kRead});
  add_command(t, live_cmd::kGetBrowserItemsAtPath, {get_browser_items_at_path, Kind::kRead});
  add_command(t, live_cmd::kLoadBrowserItem, {load_browser_item, Kind::kChange});
  add_command(t, live_cmd::kLoadDrumPad, {load_drum_pad, Kind::kChange});
}

}  // namespace corvalink::sim
