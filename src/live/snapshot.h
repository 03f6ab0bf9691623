// The set snapshot: one JSON document describing the whole Live set (session, tracks, devices,
// clip slots) built level by level from the control script, and the short-lived cache in front.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "json/json.h"
#include "live/live_batch.h"
#include "platform/clock.h"

namespace corvalink {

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

// Device names that mark the Max for Live smooth device (both spellings are in use).
inline constexpr const char* kSmoothDeviceNames[] = {"Tessarune-LOM-Smooth", "Tesarune-LOM-Smooth"};

// What the snapshot tells clients about the bridge itself.
struct BridgeFacts {
  int port = 0;                // the HTTP port bound
  bool auth_required = false;  // whether the API asks for a token
};

// The build alone, without the cache. `with_parameters` adds device parameters. Each level of
// the set is asked for in one batch, so that Live answers it in one tick: the session, then
// every track, then the devices whose parameters a full snapshot loads. The first
// `expected_tracks` tracks (how many the last snapshot had) are asked for with the session, in
// its tick; those past the session's track count are dropped, failed or not. Throws the
// command's runtime error when the session or a track cannot be read (the first failing track's).
Json build_snapshot(bool with_parameters, const LiveBatch& live, const BridgeFacts& facts,
                    std::size_t expected_tracks = 0);

// The snapshot cache: one stored snapshot, reused for kSnapshotCacheSeconds by every request,
// light or full, that it can serve; and whether the last build found the smooth device, which
// decides where fast moves go.
//
// At most one build of each kind (light, full) runs at a time: a request that finds the cache
// stale while a build of its kind is under way waits for that build and gets its snapshot, or
// its error. A build started before the last invalidate_cache is not joined, so a request that
// follows a change always sees a build that began after it. Errors are not kept: the first
// request after a failed build tries again.
class SnapshotCache {
 public:
  SnapshotCache(LiveBatch live, BridgeFacts facts, SteadyClock clock = steady_seconds);

  // A snapshot of the whole set from the cache when it is fresh enough (a cached full one also
  // serves light requests), otherwise from the build of its kind under way, otherwise newly
  // built; a full snapshot is one `with_parameters`.
  Json fetch_full_state(bool with_parameters);
  // The same with the commands going through `live` (tests stand between the cache and Live).
  // A request that joins a build under way gets that build's result, whatever its `live`.
  Json fetch_with(bool with_parameters, const LiveBatch& live);
  // The same snapshot as fetch_full_state, as its compact text: written once per build, so that
  // screens served from the cache share it instead of each copying and writing the document.
  std::shared_ptr<const std::string> fetch_text(bool with_parameters);

  // Ages the cache so that the next fetch rebuilds; a build already running when this is
  // called does not refill the cache, and later requests do not wait for it.
  void invalidate_cache();

  // Set by every successful build: the smooth device was found in the set.
  bool smooth_active() const { return smooth_active_.load(); }

 private:
  // Snapshots are shared, never changed once built: the cache, a build's waiters and its
  // leader hold the same document (and its text) and each copies what it needs out of the lock.
  struct Built {
    Json doc;
    std::string text;  // doc.dump()
  };
  using SharedSnapshot = std::shared_ptr<const Built>;

  // The cached snapshot, the one of the build under way, or a new build's.
  SharedSnapshot fetch_shared(bool with_parameters, const LiveBatch& live);

  // One build under way, and the requests of its kind waiting on it. Guarded by cache_mu_.
  struct Flight {
    std::uint64_t epoch = 0;       // cache_epoch_ when the build started
    std::size_t expected_tracks = 0;  // tracks of the last snapshot stored, asked with the session
    bool done = false;             // set once, with `result` or `error`
    SharedSnapshot result;
    // The build's failure, by its message: each waiter throws its own exception with it, so that
    // no exception object is shared between threads.
    bool failed = false;
    bool unanswered = false;  // Live left a command of the build unanswered (LiveNoAnswer)
    std::string error;
    std::condition_variable done_cv;
  };

  // Runs one build for `flight` (already in flights_) and hands the outcome to its waiters.
  SharedSnapshot lead(const std::shared_ptr<Flight>& flight, bool with_parameters, const LiveBatch& live);
  // Marks `flight` done and takes it out of flights_ unless a newer build has replaced it.
  void finish_locked(const std::shared_ptr<Flight>& flight, bool with_parameters);
  // Hands a failed build's message to its waiters, who each throw it as their own error.
  void fail(const std::shared_ptr<Flight>& flight, bool with_parameters, std::string message,
            bool unanswered = false);

  const LiveBatch live_;
  const BridgeFacts facts_;
  const SteadyClock clock_;
  std::atomic<bool> smooth_active_{false};

  std::mutex cache_mu_;        // held only to test, copy or store; never while talking to Live
  SharedSnapshot cache_data_;  // the last snapshot stored; null until one is
  double cache_ts_ = 0.0;      // steady seconds when stored; 0 after invalidate_cache
  bool cache_has_parameters_ = false;  // whether cache_data_ has device parameters
  // Bumped by invalidate_cache. A build that saw another value when it started may describe the
  // set from before the change that invalidated, so it does not store its result.
  std::uint64_t cache_epoch_ = 0;
  // The build under way per kind, [0] light and [1] full; null when none runs.
  std::shared_ptr<Flight> flights_[2];
};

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

}  // namespace corvalink
