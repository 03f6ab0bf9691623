// What the control routes share: reading request fields the lenient way (a field is never
// refused for its type; it falls back to its default), and the head of their broadcasts.
#pragma once

#include <string>
#include <string_view>

#include "http/request.h"
#include "json/json.h"
#include "json/lenient.h"

namespace corvalink {

class WsHub;

// A drum pad is addressed by its MIDI note; 36 (C1) is the first pad of a drum rack.
inline constexpr int kDefaultPadNote = 36;

// Whether the body has the member at all, whatever its value (null included).
inline bool has_member(const Json& body, std::string_view key) {
  return body.is_object() && body.get_object().count(key) > 0;
}

// A string as is; anything else is `fallback`.
inline std::string text_field(const Json& body, std::string_view key, const std::string& fallback = "") {
  return body.at(key).as_string_or(fallback);
}

// An integer or a double (a number the client really sent).
inline bool is_numeric(const Json& v) { return v.is_int() || v.is_number(); }

// Copies every member of the body but "action" into `params`, as the client wrote it: for the
// Live commands that take the client's own members.
void copy_members_but_action(const Json& body, Json& params);

// A query parameter as a decimal integer, `fallback` when absent: leading blanks and a sign
// allowed, at least one digit required, anything after the digits ignored ("12abc" is 12). Text
// that does not start with a number, or a number beyond the int range, throws a runtime error
// naming the parameter.
int query_int(const Request& req, const std::string& name, int fallback = 0);

// A query parameter's text, `fallback` when absent.
std::string query_text(const Request& req, const std::string& name, const std::string& fallback);

// {"track_index"} and {"track_index", "device_index"}: how Live addresses a track and a device.
Json track_params(int track);
Json device_params(int track, int device);

// {"t": type, "cid": the requester's client id}: every broadcast a route makes starts so.
Json sync_message(std::string_view type, const Request& req);

// After Live carried out `action`, tells every client at once rather than at its next read of the
// set: {"t": type, "cid", "action", the members of `address` (the indices as Live was sent them),
// "result": Live's answer}.
void broadcast_done(WsHub& hub, std::string_view type, const Request& req, std::string_view action,
                    const Json& address, const Json& result);

}  // namespace corvalink
