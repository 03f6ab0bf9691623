// Who the member table keeps room for. A phone's own join is one record per network address; a
// seat the admin or the Mac makes is held, and takes the place of a phone's own record when the
// table is full. Runs on the tables under the jam lock; no I/O.
#pragma once

#include <string>
#include <string_view>

#include "jam/jam_state.h"

namespace corvalink {

// Whether `id` is a record a phone made for itself (not seated, edited or imported by the admin).
bool jam_is_self_join(const JamTable& jam, const std::string& id);

// Before a phone's own join of `id` from `address` is stored. A record the admin holds for `id`
// stays held (its musician rejoining keeps the seat); otherwise any other record this address
// joined for itself is removed, so a phone that makes up ids replaces its record instead of
// adding one. False, with nothing changed, when the table is full and nothing would be replaced.
bool jam_admit_self_join(JamTable& jam, const std::string& id, const std::string& address);

// Before the admin or the Mac stores or edits the record of `id`: afterwards it is held. When the
// table is full and `id` is new, the phone's own record seen least recently gives way (never the
// admin's own). False, with nothing changed, when every record is held.
bool jam_admit_seat(JamTable& jam, const std::string& id);

// Forgets the addresses of records that left the table.
void jam_prune_self_joins(JamTable& jam);

}  // namespace corvalink
