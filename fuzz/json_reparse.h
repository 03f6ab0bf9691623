// What a Json value reads back as once written: the one difference the writer allows is
// negative zero, written as "-0", which parses as the integer 0. Fuzz targets that compare a
// value with its re-parsed text rewrite it this way first.
#pragma once

#include <cmath>

#include "json/json.h"

namespace corvalink {

inline void as_reparsed(Json& v) {
  if (v.is_number() && v.get_number() == 0.0 && std::signbit(v.get_number())) {
    v = Json(0);
  } else if (v.is_array()) {
    for (Json& e : v.get_array()) as_reparsed(e);
  } else if (v.is_object()) {
    for (auto& member : v.get_object()) as_reparsed(member.second);
  }
}

}  // namespace corvalink
