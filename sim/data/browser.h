// Live's browser as the simulator offers it: categories of devices, presets, kits and samples,
// each item with a URI that the load commands accept.
#pragma once

#include <string>
#include <vector>

#include "json/json.h"

namespace corvalink::sim {

// What loading an item puts on a track.
enum class LoadKind { kNone, kInstrument, kAudioEffect, kMidiEffect, kDrumKit, kSample };

struct BrowserItem {
  std::string name;  // as shown, e.g. "Bass - Deep.adv"
  std::string uri;
  LoadKind kind = LoadKind::kNone;
  std::string device;  // the catalogue device it creates (empty for folders)
  std::vector<BrowserItem> children;

  bool is_folder() const { return !children.empty(); }
  bool is_loadable() const { return kind != LoadKind::kNone; }
  // The name the loaded device gets: the item name without its file extension.
  std::string device_name() const;
};

// The category whose key ("instruments", "audio_effects", "midi_effects", "drums", "sounds",
// "samples", "max_for_live") or name matches, case-insensitively; null when none does.
const BrowserItem* browser_category(const std::string& key);
const std::vector<BrowserItem>& browser_categories();
// The item at "category/child/grandchild" (matched case-insensitively); null when none.
const BrowserItem* browser_item_at_path(const std::string& path);
const BrowserItem* browser_item_by_uri(const std::string& uri);

// {"name","uri","is_folder","is_loadable","is_device"} plus "children" down to `depth` levels.
Json browser_item_json(const BrowserItem& item, int depth);

}  // namespace corvalink::sim
