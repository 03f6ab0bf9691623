// The set snapshot: one JSON document describing the whole Live set (session, tracks, devices,
// clip slots) built track by track from the control script, and the short-lived cache in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "json/json.h"

inline constexpr const char* kBridgeVersion = "9.0-cpp";

// A stored snapshot is reused for this long, so that screens asking together share one build.
inline constexpr double kSnapshotCacheSeconds = 1.5;
// Bounds on the document's size.
inline constexpr std::size_t kSnapshotMaxClipSlots = 64;
inline constexpr std::size_t kSnapshotMaxParameters = 128;
// Devices per track whose parameters a full snapshot loads; marked devices are loaded beyond it.
inline constexpr std::size_t kSnapshotRackLimit = 3;

// The first parameter of a device, when it is its on/off switch.
inline constexpr const char* kDeviceOnParameter = "Device On";
// Name prefixes and fragment of the devices the bridge marks (mixer, master, dynamic EQ).
inline constexpr const char* kMarkedMixerPrefix = "Vestra-A";
inline constexpr const char* kMarkedMasterPrefix = "Vestra-B";
inline constexpr const char* kMarkedEqFragment = "Vestra-Z";

// A snapshot, from the cache when it is younger than kSnapshotCacheSeconds (a cached full one
// also serves light requests), otherwise newly built through g_live. `full` adds device
// parameters. Throws the command's runtime error when the session or a track cannot be read.
Json fetch_full_state(bool full);

// Ages the cache so that the next fetch_full_state rebuilds; a build already running when this
// is called does not refill the cache.
void invalidate_cache();

// One Live command: what LiveClient::cmd does. Tests put their own in front of the simulator.
using LiveCommand = std::function<Json(const std::string& type, const Json& params)>;

// fetch_full_state with the commands going through `cmd` (the cache is the same one).
Json fetch_state_with(bool full, const LiveCommand& cmd);

// The build alone, without the cache; sets g_smooth_active when it succeeds.
Json build_snapshot(bool full, const LiveCommand& cmd);

// Member rules of the document, one element of the script's answers at a time.
bool is_smooth_device_name(const std::string& name);
bool is_marked_device_name(const std::string& name);
// A device object from one element of info "devices": unloaded, switched on.
Json device_object(const Json& dev);
// Fills `device` from a "get_device_parameters" result; false (device untouched) when the
// result holds no parameters.
bool load_device_parameters(Json& device, Json result);
// info "volume_db" when it is a number, else derived from the fader position.
double track_volume_db(const Json& info);
// A track object from its "get_track_info" result (its copied members are moved out) and its
// already built device lists.
Json track_object(Json info, std::int64_t index, Json devices, Json racks);
