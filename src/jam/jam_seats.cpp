// Room in the member table: one own record per address, and seats that displace own records.
#include "jam/jam_seats.h"

#include <cmath>
#include <iterator>

namespace corvalink {

// A seat wins because anyone with the PIN can join at no cost (from as many addresses as they can
// take), while a seat is the admin's decision about who plays: own records must never keep the
// admin out. The own record that gives way is the one seen least recently: "last_seen" is stamped
// by every request the gate checks, so a musician who is playing keeps theirs, and a record left
// behind or made in a flood (never used) goes first. Pausing a member (mute_member) is no grant:
// the record stays the phone's own.
// Own records are counted per address, not per WebSocket session: a join is an HTTP request, which
// has no session, and a phone opens sessions as fast as it connects, whereas its address on the LAN
// is what the connection limits already count by. Two phones behind one address (a repeater that
// translates addresses) share one own record; the admin can seat both.

namespace {

bool is_admins_own(const JamTable& jam, const std::string& id, const Json& record) {
  if (id == jam.jam_admin_id) return true;
  const Json& role = record.at("role");
  return role.is_string() && role.as_string() == "admin";
}

// Seconds since the epoch; a record whose stamp is not a finite number counts as never seen.
double seen_at(const Json& record) {
  const double t = record.at("last_seen").as_number(0.0);
  return std::isfinite(t) ? t : 0.0;
}

void remove_record(JamTable& jam, const std::string& id) {
  jam.jam_assignments.erase(id);
  jam.jam_self_joins.erase(id);
}

// The own record a seat may displace, "" when there is none. Ties go to the lower id (map order).
std::string displaceable(const JamTable& jam) {
  std::string pick;
  double oldest = 0.0;
  for (const auto& [id, address] : jam.jam_self_joins) {
    auto it = jam.jam_assignments.find(id);
    if (it == jam.jam_assignments.end() || is_admins_own(jam, id, it->second)) continue;
    const double seen = seen_at(it->second);
    if (pick.empty() || seen < oldest) {
      pick = id;
      oldest = seen;
    }
  }
  return pick;
}

bool is_full(const JamTable& jam) { return jam.jam_assignments.size() >= kJamMaxMembers; }

}  // namespace

bool jam_is_self_join(const JamTable& jam, const std::string& id) { return jam.jam_self_joins.count(id) > 0; }

bool jam_admit_self_join(JamTable& jam, const std::string& id, const std::string& address) {
  const bool present = jam.jam_assignments.count(id) > 0;
  if (present && !jam_is_self_join(jam, id)) return true;  // held: the seat stays the admin's grant

  // This address's own record under another id. The admin's own record never gives way, even to
  // a join from the admin's own address.
  std::string previous;
  for (const auto& [other, from] : jam.jam_self_joins) {
    if (from != address || other == id) continue;
    auto it = jam.jam_assignments.find(other);
    if (it != jam.jam_assignments.end() && !is_admins_own(jam, other, it->second)) previous = other;
  }
  if (!present && previous.empty() && is_full(jam)) return false;
  if (!previous.empty()) remove_record(jam, previous);
  jam.jam_self_joins[id] = address;
  return true;
}

bool jam_admit_seat(JamTable& jam, const std::string& id) {
  if (jam.jam_assignments.count(id) || !is_full(jam)) {
    jam.jam_self_joins.erase(id);
    return true;
  }
  const std::string gives_way = displaceable(jam);
  if (gives_way.empty()) return false;
  remove_record(jam, gives_way);
  return true;
}

void jam_prune_self_joins(JamTable& jam) {
  for (auto it = jam.jam_self_joins.begin(); it != jam.jam_self_joins.end();) {
    it = jam.jam_assignments.count(it->first) ? std::next(it) : jam.jam_self_joins.erase(it);
  }
}

}  // namespace corvalink
