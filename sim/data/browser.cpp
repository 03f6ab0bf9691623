// The browser tree, built once: URIs are "query:<Category>#<item>:<child>" with spaces written
// as %20, like the query URIs Live hands out.
#include "sim/data/browser.h"

#include <algorithm>
#include <cctype>

namespace corvalink::sim {

namespace {

struct CategoryDef {
  const char* key;
  const char* name;
};

constexpr CategoryDef kCategories[] = {{"instruments", "Instruments"}, {"audio_effects", "Audio Effects"},
                                       {"midi_effects", "MIDI Effects"}, {"drums", "Drums"},
                                       {"sounds", "Sounds"},           {"samples", "Samples"},
                                       {"max_for_live", "Max for Live"}};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string encode(const std::string& s) {
  std::string out;
  for (char c : s) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

BrowserItem leaf(const std::string& name, LoadKind kind, const std::string& device) {
  return BrowserItem{name, "", kind, device, {}};
}

BrowserItem folder(const std::string& name, std::vector<BrowserItem> children) {
  return BrowserItem{name, "", LoadKind::kNone, "", std::move(children)};
}

// A device that is itself loadable and also lists its presets, as Live's device folders do.
BrowserItem device_with_presets(const std::string& device, LoadKind kind, const std::vector<std::string>& presets) {
  BrowserItem item = leaf(device, kind, device);
  for (const std::string& p : presets) item.children.push_back(leaf(p, kind, device));
  return item;
}

void assign_uris(BrowserItem& item, const std::string& prefix) {
  item.uri = prefix + encode(item.name);
  for (BrowserItem& c : item.children) assign_uris(c, item.uri + ":");
}

std::vector<BrowserItem> build() {
  using K = LoadKind;
  const std::vector<std::string> kits = {"808 Core Kit.adg", "909 Core Kit.adg", "Boom Bap Kit.adg"};
  std::vector<BrowserItem> kit_items;
  for (const std::string& k : kits) kit_items.push_back(leaf(k, K::kDrumKit, "Drum Rack"));
  BrowserItem drum_rack = leaf("Drum Rack", K::kDrumKit, "Drum Rack");
  drum_rack.children = kit_items;

  std::vector<BrowserItem> cats = {
      folder("Instruments",
             {drum_rack, leaf("Instrument Rack", K::kInstrument, "Instrument Rack"),
              device_with_presets("Operator", K::kInstrument, {"Bass - Deep.adv", "Keys - Electric.adv"}),
              device_with_presets("Analog", K::kInstrument, {"Lead - Saw.adv", "Pad - Warm.adv"}),
              device_with_presets("Wavetable", K::kInstrument, {"Pad - Glass.adv", "Pluck - Bright.adv"}),
              leaf("Simpler", K::kInstrument, "Simpler"), leaf("Drift", K::kInstrument, "Drift")}),
      folder("Audio Effects",
             {leaf("EQ Eight", K::kAudioEffect, "EQ Eight"), leaf("Compressor", K::kAudioEffect, "Compressor"),
              leaf("Glue Compressor", K::kAudioEffect, "Glue Compressor"), leaf("Reverb", K::kAudioEffect, "Reverb"),
              device_with_presets("Delay", K::kAudioEffect, {"Dotted Eighth.adv", "Slapback.adv"}),
              leaf("Auto Filter", K::kAudioEffect, "Auto Filter"), leaf("Saturator", K::kAudioEffect, "Saturator"),
              leaf("Chorus-Ensemble", K::kAudioEffect, "Chorus-Ensemble"), leaf("Utility", K::kAudioEffect, "Utility"),
              leaf("Limiter", K::kAudioEffect, "Limiter")}),
      folder("MIDI Effects", {leaf("Arpeggiator", K::kMidiEffect, "Arpeggiator"), leaf("Chord", K::kMidiEffect, "Chord")}),
      folder("Drums", kit_items),
      folder("Sounds", {folder("Bass", {leaf("Sub Bass.adv", K::kInstrument, "Operator"), leaf("Acid Bass.adv", K::kInstrument, "Analog")}),
                        folder("Keys", {leaf("Electric Piano.adv", K::kInstrument, "Operator")}),
                        folder("Pads", {leaf("Evolving Pad.adv", K::kInstrument, "Wavetable")})}),
      folder("Samples", {folder("One Shots", {leaf("Kick 01.wav", K::kSample, "Simpler"), leaf("Snare 01.wav", K::kSample, "Simpler"),
                                              leaf("Clap 01.wav", K::kSample, "Simpler"), leaf("Hat 01.wav", K::kSample, "Simpler")}),
                         folder("Loops", {leaf("Break 124bpm.wav", K::kSample, "Simpler")})}),
      folder("Max for Live", {leaf("Tessarune-LOM-Smooth.amxd", K::kAudioEffect, "Tessarune-LOM-Smooth"),
                              leaf("Vestra-A Mixer.amxd", K::kAudioEffect, "Vestra-A Mixer"),
                              leaf("Vestra-B Master Bus.amxd", K::kAudioEffect, "Vestra-B Master Bus"),
                              leaf("Vestra-Z Dynamic EQ.amxd", K::kAudioEffect, "Vestra-Z Dynamic EQ")}),
  };
  for (BrowserItem& c : cats) {
    c.uri = "query:" + encode(c.name);
    for (BrowserItem& child : c.children) assign_uris(child, c.uri + "#");
  }
  return cats;
}

const BrowserItem* find_uri(const BrowserItem& item, const std::string& uri) {
  if (item.uri == uri) return &item;
  for (const BrowserItem& c : item.children) {
    if (const BrowserItem* hit = find_uri(c, uri)) return hit;
  }
  return nullptr;
}

const BrowserItem* child_named(const BrowserItem& item, const std::string& name) {
  const std::string want = lower(name);
  for (const BrowserItem& c : item.children) {
    if (lower(c.name) == want || lower(c.device_name()) == want) return &c;
  }
  return nullptr;
}

}  // namespace

std::string BrowserItem::device_name() const {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

const std::vector<BrowserItem>& browser_categories() {
  static const std::vector<BrowserItem> cats = build();
  return cats;
}

const BrowserItem* browser_category(const std::string& key) {
  const std::string want = lower(key);
  const auto& cats = browser_categories();
  for (std::size_t i = 0; i < cats.size(); ++i) {
    if (want == kCategories[i].key || want == lower(kCategories[i].name)) return &cats[i];
  }
  return nullptr;
}

const BrowserItem* browser_item_at_path(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (parts.empty()) return nullptr;
  const BrowserItem* at = browser_category(parts[0]);
  for (std::size_t i = 1; at && i < parts.size(); ++i) at = child_named(*at, parts[i]);
  return at;
}

const BrowserItem* browser_item_by_uri(const std::string& uri) {
  for (const BrowserItem& c : browser_categories()) {
    if (const BrowserItem* hit = find_uri(c, uri)) return hit;
  }
  return nullptr;
}

Json browser_item_json(const BrowserItem& item, int depth) {
  Json j = JsonObject{{"name", item.name},
                      {"uri", item.uri},
                      {"is_folder", item.is_folder()},
                      {"is_loadable", item.is_loadable()},
                      {"is_device", item.kind == LoadKind::kInstrument || item.kind == LoadKind::kAudioEffect ||
                                        item.kind == LoadKind::kMidiEffect || item.kind == LoadKind::kDrumKit}};
  if (depth > 0 && item.is_folder()) {
    Json children = Json::array();
    for (const BrowserItem& c : item.children) children.push_back(browser_item_json(c, depth - 1));
    j["children"] = std::move(children);
  }
  return j;
}

}  // namespace corvalink::sim
