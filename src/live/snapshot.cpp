// The snapshot cache in front of build_snapshot, with one build of each kind at a time.
#include "live/snapshot.h"

#include <stdexcept>
#include <utility>

namespace corvalink {

namespace {

std::size_t kind_index(bool with_parameters) { return with_parameters ? 1 : 0; }

// What waiters are told when a build failed with something that is not a std::exception.
constexpr const char* kSnapshotFailed = "Snapshot failed";

}  // namespace

SnapshotCache::SnapshotCache(LiveBatch live, BridgeFacts facts, SteadyClock clock)
    : live_(std::move(live)), facts_(facts), clock_(std::move(clock)) {}

void SnapshotCache::invalidate_cache() {
  std::lock_guard lock(cache_mu_);
  cache_ts_ = 0.0;
  ++cache_epoch_;
}

Json SnapshotCache::fetch_full_state(bool with_parameters) { return fetch_with(with_parameters, live_); }

Json SnapshotCache::fetch_with(bool with_parameters, const LiveBatch& live) {
  // The copy each caller owns is made here, outside the lock.
  return fetch_shared(with_parameters, live)->doc;
}

std::shared_ptr<const std::string> SnapshotCache::fetch_text(bool with_parameters) {
  SharedSnapshot snap = fetch_shared(with_parameters, live_);
  const std::string* text = &snap->text;
  return {std::move(snap), text};  // shares the snapshot's ownership
}

SnapshotCache::SharedSnapshot SnapshotCache::fetch_shared(bool with_parameters, const LiveBatch& live) {
  SharedSnapshot snap;
  std::shared_ptr<Flight> mine;
  {
    const double now = clock_();
    std::unique_lock lock(cache_mu_);
    const bool fresh = cache_data_ && now - cache_ts_ < kSnapshotCacheSeconds;
    // A light snapshot lacks the parameters a full request wants; the reverse serves fine.
    if (fresh && (!with_parameters || cache_has_parameters_)) {
      snap = cache_data_;
    } else if (const auto& running = flights_[kind_index(with_parameters)];
               running && running->epoch == cache_epoch_) {
      // Hold our own reference: the leader takes the flight out of flights_ when it is done.
      const std::shared_ptr<Flight> joined = running;
      joined->done_cv.wait(lock, [&] { return joined->done; });
      if (joined->failed && joined->unanswered) throw LiveNoAnswer(joined->error);
      if (joined->failed) throw std::runtime_error(joined->error);
      snap = joined->result;
    } else {
      mine = std::make_shared<Flight>();
      mine->epoch = cache_epoch_;
      if (cache_data_) mine->expected_tracks = cache_data_->doc.at("tracks").size();
      flights_[kind_index(with_parameters)] = mine;
    }
  }
  if (mine) snap = lead(mine, with_parameters, live);
  return snap;
}

SnapshotCache::SharedSnapshot SnapshotCache::lead(const std::shared_ptr<Flight>& flight, bool with_parameters,
                                                  const LiveBatch& live) {
  SharedSnapshot snap;
  try {
    Json doc = build_snapshot(with_parameters, live, facts_, flight->expected_tracks);
    std::string text = doc.dump();
    snap = std::make_shared<const Built>(Built{std::move(doc), std::move(text)});
  } catch (const LiveNoAnswer& e) {
    fail(flight, with_parameters, e.what(), true);
    throw;
  } catch (const std::exception& e) {
    fail(flight, with_parameters, e.what());
    throw;
  } catch (...) {
    fail(flight, with_parameters, kSnapshotFailed);
    throw;
  }
  smooth_active_.store(snap->doc.at("smooth_lom").as_bool(false));

  const double done = clock_();
  std::lock_guard lock(cache_mu_);
  flight->result = snap;
  if (flight->epoch == cache_epoch_) {
    cache_ts_ = done;
    cache_has_parameters_ = with_parameters;
    cache_data_ = snap;
  }
  finish_locked(flight, with_parameters);
  return snap;
}

void SnapshotCache::fail(const std::shared_ptr<Flight>& flight, bool with_parameters, std::string message,
                         bool unanswered) {
  // Nothing is cached, so the next request builds again.
  std::lock_guard lock(cache_mu_);
  flight->failed = true;
  flight->unanswered = unanswered;
  flight->error = std::move(message);
  finish_locked(flight, with_parameters);
}

void SnapshotCache::finish_locked(const std::shared_ptr<Flight>& flight, bool with_parameters) {
  flight->done = true;
  std::shared_ptr<Flight>& slot = flights_[kind_index(with_parameters)];
  if (slot == flight) slot.reset();
  // Waiters test `done` under the lock before they sleep, so none misses this.
  flight->done_cv.notify_all();
}

}  // namespace corvalink
