// Fuzzes reply framing on the Live link: the incremental scanner must find a reply's end at the
// same chunk as parsing the whole buffer after every chunk would, for any bytes and any split.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "json/json.h"
#include "live/reply_scanner.h"

using namespace corvalink;

namespace {

bool parses(const std::string& s) {
  try {
    Json::parse(s);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t chunk = 1 + data[0] % 16;  // the first byte picks the segment size
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  ReplyScanner scanner;
  std::string buf;
  for (std::size_t off = 0; off < text.size(); off += chunk) {
    buf.append(text, off, chunk);
    const bool offered = scanner.feed(buf) == ReplyScanner::State::kTryParse;
    const bool complete = parses(buf);
    if (complete && !offered) __builtin_trap();  // the scanner would have missed the reply's end
    if (complete) break;
  }
  return 0;
}
