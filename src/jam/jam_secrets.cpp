// Jam identity secrets: generation from the system CSPRNG, constant-time comparison, and the
// table kept beside the member table.
#include "jam/jam_secrets.h"

#include "platform/constant_time.h"
#include "platform/secure_random.h"

namespace corvalink {

std::string jam_new_secret() { return secure_random_hex(kJamSecretBytes); }

bool jam_secret_equal(std::string_view a, std::string_view b) { return constant_time_equal(a, b); }

bool jam_holds_secret(const JamTable& jam, const std::string& client_id, std::string_view carried) {
  if (client_id.empty() || carried.empty()) return false;
  auto it = jam.jam_secrets.find(client_id);
  return it != jam.jam_secrets.end() && jam_secret_equal(it->second, carried);
}

std::string jam_verified_id(const JamTable& jam, const std::string& client_id, bool is_loopback,
                            std::string_view carried) {
  if (is_loopback || client_id.empty()) return client_id;
  if (!jam.jam_secrets.count(client_id)) return client_id;  // nobody holds it yet
  return jam_holds_secret(jam, client_id, carried) ? client_id : "";
}

bool jam_may_take_id(const JamTable& jam, const std::string& target, const JamRequester& who) {
  if (!jam.jam_secrets.count(target)) return true;
  if (who.is_admin || who.is_loopback) return true;
  return who.id == target && who.holds_secret;
}

std::string jam_issue_secret(JamTable& jam, const std::string& id, const JamRequester& who) {
  std::string& stored = jam.jam_secrets[id];
  // Handing the old secret to anyone but its holder would let the admin or the Mac pass it on;
  // a new one instead leaves the previous phone with a stale secret, as a rejoin replaces the record.
  if (stored.empty() || who.id != id || !who.holds_secret) stored = jam_new_secret();
  return stored;
}

void jam_prune_secrets(JamTable& jam) {
  for (auto it = jam.jam_secrets.begin(); it != jam.jam_secrets.end();) {
    const bool kept = it->first == jam.jam_admin_id || jam.jam_assignments.count(it->first);
    it = kept ? std::next(it) : jam.jam_secrets.erase(it);
  }
}

std::string JamState::verified_id(const std::string& claimed, bool is_loopback, std::string_view carried) const {
  return read([&](const JamTable& table) { return jam_verified_id(table, claimed, is_loopback, carried); });
}

bool JamState::holds_secret(const std::string& client_id, std::string_view carried) const {
  return read([&](const JamTable& table) { return jam_holds_secret(table, client_id, carried); });
}

}  // namespace corvalink
