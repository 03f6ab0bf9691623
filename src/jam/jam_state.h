// JamState: the jam tables behind jam_mu, and the limits on what requests may store in them.
// Memory only: a restart begins with jam mode off and an empty member table.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "json/json.h"

namespace corvalink {

// Byte limits on text kept from requests. Names and ids are cut, never refused.
inline constexpr std::size_t kJamNameMaxBytes = 24;
inline constexpr std::size_t kJamClientIdMaxBytes = 32;
inline constexpr std::size_t kJamWifiMaxBytes = 64;
// Longer than every role name the defaults table knows, so a cut role never gains rights.
inline constexpr std::size_t kJamRoleMaxBytes = 32;
// The journal keeps the action name as its detail; known actions are far shorter.
inline constexpr std::size_t kJamJournalDetailMaxBytes = 64;
// Member table and per-member track list bounds: joins come from any PIN holder, so the table
// must not grow without end. A jam of more phones than this is not a use case.
inline constexpr std::size_t kJamMaxMembers = 64;
inline constexpr std::size_t kJamMaxTracks = 256;

inline constexpr const char* kJamDefaultName = "Musicien";
inline constexpr const char* kJamDefaultRole = "public";
inline constexpr const char* kJamGuestId = "guest";  // the member id of a client that sent none
inline constexpr const char* kJamDefaultWifiSsid = "Corvalink-Jam";

struct JamState {
  // Guards every member below. Lock order: taken alone; nothing else is locked under it.
  std::mutex jam_mu;
  bool jam_enabled = false;
  bool jam_frozen = false;            // global pause ("Gel"): every non-admin action refused
  std::string jam_admin_id;           // set by "toggle" switching jam mode on; never cleared
  std::string jam_wifi_ssid = kJamDefaultWifiSsid;  // shown to the musicians; the bridge never uses it
  std::string jam_wifi_pass;
  std::map<std::string, Json> jam_assignments;  // client id -> member record, byte order
  // client id -> its secret (jam_secrets.h), for members and the admin id only. Never part of
  // a snapshot, a broadcast or the journal.
  std::map<std::string, std::string> jam_secrets;
};

// The longest prefix of `s` of at most `max` bytes that splits no UTF-8 character.
std::string jam_cut(const std::string& s, std::size_t max);

}  // namespace corvalink
