// What a Json value reads back as once written: the differences the writer allows are negative
// zero, written as "-0", and an overflowed literal (±infinity), written as "0"; both parse as
// the integer 0. Fuzz targets that compare a value with its re-parsed text rewrite it this way
// first.
#pragma once

#include <cmath>

#include "json/json.h"

namespace corvalink {

inline void as_reparsed(Json& v) {
  if (v.is_number() && ((v.get_number() == 0.0 && std::signbit(v.get_number())) || std::isinf(v.get_number()))) {
    v = Json(0);
  } else if (v.is_array()) {
    for (Json& e : v.get_array()) as_reparsed(e);
  } else if (v.is_object()) {
    for (auto& member : v.get_object()) as_reparsed(member.second);
  }
}

}  // namespace corvalink
