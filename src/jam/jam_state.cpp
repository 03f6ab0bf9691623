// Text limits of the jam tables.
#include "jam/jam_state.h"

#include "json/utf8.h"

namespace corvalink {

std::string jam_cut(const std::string& s, std::size_t max) {
  return std::string(utf8_cut_bytes(s, max));
}

}  // namespace corvalink
