// Device commands: parameters, rack variations, deleting and moving devices, drum pad names.
#include <algorithm>
#include <cmath>

#include "sim/commands/command_error.h"
#include "sim/commands/command_table.h"
#include "sim/set/drum_pads.h"
#include "sim/set/views.h"

namespace corvalink::sim {

namespace {

Json get_device_parameters(CommandContext& ctx, const Params& p) {
  const int track_index = p.integer(live_key::kTrackIndex, 0);
  const int device_index = p.integer(live_key::kDeviceIndex, 0);
  const Device& d = ctx.set.device(track_index, device_index);
  if (!d.read_error.empty()) throw CommandError(d.read_error);
  return device_parameters(ctx.set, track_index, device_index);
}

Json set_device_parameter(CommandContext& ctx, const Params& p) {
  const int track_index = p.integer(live_key::kTrackIndex, 0);
  const int device_index = p.integer(live_key::kDeviceIndex, 0);
  Device& d = ctx.set.device(track_index, device_index);
  const int index = p.integer(live_key::kParameterIndex, 0);
  if (index < 0 || static_cast<std::size_t>(index) >= d.parameters.size()) {
    throw CommandError("Parameter index " + std::to_string(index) + " out of range");
  }
  if (!p.has(live_key::kValue)) throw CommandError("Missing parameter value");
  Parameter& param = d.parameters[static_cast<std::size_t>(index)];
  double v = std::clamp(p.number(live_key::kValue, param.value), param.min, param.max);
  if (param.quantized) v = std::round(v);
  param.value = v;
  // Moving a macro by hand leaves the stored variation, as in Live.
  if (d.is_rack && index > 0) d.selected_variation = -1;
  const std::string key = "device:" + std::to_string(device_index) + ":" + std::to_string(index);
  for (const ClipSlot& s : ctx.set.tracks[static_cast<std::size_t>(track_index)].slots) {
    if (s.clip && s.clip->envelopes.count(key)) ctx.set.automation_overridden = true;
  }
  return JsonObject{{"parameter_index", index}, {"name", param.name}, {"value", param.value}};
}

Device& rack(CommandContext& ctx, const Params& p) {
  const int device_index = p.integer(live_key::kDeviceIndex, 0);
  Device& d = ctx.set.device(p.integer(live_key::kTrackIndex, 0), device_index);
  if (!d.is_rack) throw CommandError("Device " + std::to_string(device_index) + " (" + d.name + ") is not a rack");
  return d;
}

Json variation_state(const Device& d) {
  return JsonObject{{"variation_count", static_cast<int>(d.variations.size())}, {"selected_variation_index", d.selected_variation}};
}

Json recall_rack_variation(CommandContext& ctx, const Params& p) {
  Device& d = rack(ctx, p);
  const int v = p.integer(live_key::kVariationIndex, 0);
  if (v < 0 || static_cast<std::size_t>(v) >= d.variations.size()) {
    throw CommandError("Variation index " + std::to_string(v) + " out of range");
  }
  const std::vector<double>& macros = d.variations[static_cast<std::size_t>(v)];
  for (std::size_t i = 0; i < macros.size() && i + 1 < d.parameters.size(); ++i) d.parameters[i + 1].value = macros[i];
  d.selected_variation = v;
  return variation_state(d);
}

Json store_rack_variation(CommandContext& ctx, const Params& p) {
  Device& d = rack(ctx, p);
  std::vector<double> macros;
  for (std::size_t i = 1; i < d.parameters.size(); ++i) macros.push_back(d.parameters[i].value);
  d.variations.push_back(std::move(macros));
  d.selected_variation = static_cast<int>(d.variations.size()) - 1;
  return variation_state(d);
}

Json delete_device(CommandContext& ctx, const Params& p) {
  const int track_index = p.integer(live_key::kTrackIndex, 0);
  const int device_index = p.integer(live_key::kDeviceIndex, 0);
  ctx.set.device(track_index, device_index);
  std::vector<Device>& chain = ctx.set.tracks[static_cast<std::size_t>(track_index)].devices;
  const std::string name = chain[static_cast<std::size_t>(device_index)].name;
  chain.erase(chain.begin() + device_index);
  return JsonObject{{"deleted", device_index}, {"name", name}, {"device_count", static_cast<int>(chain.size())}};
}

Json move_device(CommandContext& ctx, const Params& p) {
  const int track_index = p.integer(live_key::kTrackIndex, 0);
  const int from = p.integer(live_key::kDeviceIndex, 0);
  ctx.set.device(track_index, from);
  std::vector<Device>& chain = ctx.set.tracks[static_cast<std::size_t>(track_index)].devices;
  const int to = p.integer(live_key::kTargetIndex, 0);
  if (to < 0 || static_cast<std::size_t>(to) >= chain.size()) {
    throw CommandError("Target index " + std::to_string(to) + " out of range");
  }
  Device moved = std::move(chain[static_cast<std::size_t>(from)]);
  chain.erase(chain.begin() + from);
  chain.insert(chain.begin() + to, std::move(moved));
  return JsonObject{{"device_index", to}, {"name", chain[static_cast<std::size_t>(to)].name}};
}

Json rename_drum_pad(CommandContext& ctx, const Params& p) {
  Device& d = drum_rack_on(ctx.set, p.integer(live_key::kTrackIndex, 0));
  DrumPad& pad = drum_pad(d, p.integer(live_key::kPadNote, 36));
  pad.name = p.text(live_key::kName, "");
  return JsonObject{{"pad_note", pad.note}, {"name", pad.name}};
}

}  // namespace

void add_device_commands(CommandTable& t) {
  add_command(t, live_cmd::kGetDeviceParameters, {get_device_parameters, Kind::kRead});
  add_command(t, live_cmd::kSetDeviceParameter, {set_device_parameter, Kind::kMove});
  add_command(t, live_cmd::kRecallRackVariation, {recall_rack_variation, Kind::kChange});
  add_command(t, live_cmd::kStoreRackVariation, {store_rack_variation, Kind::kChange});
  add_command(t, live_cmd::kDeleteDevice, {delete_device, Kind::kChange});
  add_command(t, live_cmd::kMoveDevice, {move_device, Kind::kChange});
  add_command(t, live_cmd::kRenameDrumPad, {rename_drum_pad, Kind::kChange});
}

}  // namespace corvalink::sim
