// mkdtemp.
#include "platform/unique_dir.h"

#include <stdlib.h>

#include <vector>

namespace corvalink {

std::string make_unique_dir(const std::string& prefix) {
  std::string pattern = prefix + "XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return "";
  return buf.data();
}

}  // namespace corvalink
