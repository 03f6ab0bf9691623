// Jam mode: the member table, role defaults and the permission decision that every control
// request and every fast move passes while jam mode is on.
#pragma once

#include <mutex>
#include <string>

#include "http/request.h"
#include "json/json.h"

// Guards every jam global. Lock order: g_jam_mu before the hub's mutex, never the reverse.
extern std::mutex g_jam_mu;

// A fresh member record for `role` (empty means "public"); `name` is cut to 24 bytes.
Json jam_role_defaults(const std::string& role, const std::string& name, int track_index);

// The admin test; the caller holds g_jam_mu.
bool jam_is_admin_locked(const std::string& client_id, bool is_loopback);

// Whether `member` may touch `track_index` (negative: always).
bool jam_track_allowed(const Json& member, int track_index);

// "" when allowed, else the refusal shown to the musician. Always writes whether the sender is
// the jam admin to *is_admin. Takes g_jam_mu itself.
std::string jam_check_action(const std::string& client_id, bool is_loopback, const std::string& action_class,
                             int track_index, bool destructive, bool* is_admin);

// The jam step of the POST pipeline: derives class, track and destructive flag from the path and
// body. "" to go on, else the refusal (answered 403 with "jam_denied" by the caller).
std::string jam_http_gate(const Request& req);

// The jam state as answered and broadcast; the caller holds g_jam_mu.
Json jam_snapshot_locked();
