// Jam identity secrets: a client id is public (the snapshot lists every one), so whoever takes an
// id in the jam table also gets a random secret, and a network request that names an id with a
// secret on record counts as that id only when it carries the secret. Secrets live in memory only,
// like the rest of the jam state.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "jam/jam_state.h"

namespace corvalink {

inline constexpr std::size_t kJamSecretBytes = 16;  // 128 bits
inline constexpr std::size_t kJamSecretHexChars = 2 * kJamSecretBytes;

// A fresh secret: kJamSecretBytes from the system CSPRNG as lower-case hex.
std::string jam_new_secret();

// Equality that takes the same time wherever the first difference lies (the length is not
// secret: every secret has kJamSecretHexChars).
bool jam_secret_equal(std::string_view a, std::string_view b);

// Whether `carried` is the secret on record for `client_id`; false when none is on record.
bool jam_holds_secret(const JamTable& jam, const std::string& client_id, std::string_view carried);

// The id a request acts as: `client_id`, or "" when the request comes from the network, names
// an id whose secret is on record and does not carry that secret. Loopback is the Mac itself
// and needs no secret.
std::string jam_verified_id(const JamTable& jam, const std::string& client_id, bool is_loopback,
                                   std::string_view carried);

// Who asks for a jam action, as the route established it.
struct JamRequester {
  std::string id;             // "" when the request named none (or was not verified as it)
  bool is_admin = false;      // the admin test, taken once before the action
  bool is_loopback = false;
  bool holds_secret = false;  // carried the secret on record for `id`
  std::string address;        // the peer's numeric address, as the connection gave it
};

// Whether `who` may write the record of `target` when a secret is on record for it: only the
// verified holder, the admin or the Mac. Ids without a secret are open as before.
bool jam_may_take_id(const JamTable& jam, const std::string& target, const JamRequester& who);

// The secret answered to `who` for taking `id`: the one on record when `who` is its verified
// holder, else a fresh one that replaces it.
std::string jam_issue_secret(JamTable& jam, const std::string& id, const JamRequester& who);

// Drops the secrets of ids that are neither in the member table nor the admin id.
void jam_prune_secrets(JamTable& jam);

}  // namespace corvalink
