// The pushed messages a phone follows Live by, built from two captures of the set: "song",
// "slots", "mixer", "structure", "selection" and "meters". Sequence numbers are the sender's.
#pragma once

#include <cstddef>
#include <vector>

#include "json/json.h"
#include "sim/push/push_view.h"

namespace corvalink::sim {

// What the bridge reads from one datagram.
inline constexpr std::size_t kPushDatagramLimit = 8191;

Json song_message(const SongView& song);
Json meters_message(const MeterLevels& levels);

// What changed from `before` to `after`, without "seq"; the song and the selection when there is
// nothing before. A change of shape is told by "structure" alone: slots and mixer rows no longer
// line up, and the phones read the whole set again anyway.
std::vector<Json> change_messages(const PushView* before, const PushView& after);

// `message` with its "seq" as one datagram, or cut into parts of its list (the "slots", "tracks"
// or meter "levels") that each fit, numbering from `next_seq`.
std::vector<std::string> datagrams(Json message, long long& next_seq);

}  // namespace corvalink::sim
