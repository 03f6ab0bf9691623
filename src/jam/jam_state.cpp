// Text limits of the jam tables.
#include "jam/jam_state.h"

namespace corvalink {

std::string jam_cut(const std::string& s, std::size_t max) {
  return s.size() <= max ? s : s.substr(0, max);
}

}  // namespace corvalink
