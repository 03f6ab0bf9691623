// POST /api/midi: {"kind","ch","d1","d2"} to g_midi; answers {"ok":sent,"port":name-or-null}.
// A failed send is not an HTTP error.
#include "api/midi.h"

#include <algorithm>
#include <limits>

#include "platform/midi_out.h"

namespace {

// A member read leniently as an integer, saturated to the int range.
int int_member(const Json& body, std::string_view key) {
  constexpr std::int64_t lo = std::numeric_limits<int>::min();
  constexpr std::int64_t hi = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(body.at(key).as_int(), lo, hi));
}

}  // namespace

Reply post_midi(Request& req) {
  const Json& b = req.body;
  bool ok = false;
  if (g_midi) ok = g_midi->send_msg(b.at("kind").as_string(), int_member(b, "ch"), int_member(b, "d1"),
                                    int_member(b, "d2"));
  Json body = Json::object();
  body["ok"] = ok;
  body["port"] = g_midi && g_midi->ready() ? Json(g_midi->name()) : Json(nullptr);
  return {200, std::move(body)};
}
