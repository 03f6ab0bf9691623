// Fuzzes query-string splitting and percent decoding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http/query.h"

using namespace corvalink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  QueryMap q = parse_qs(text);
  for (const auto& [name, value] : q) {
    if (name.size() > text.size() || value.size() > text.size()) __builtin_trap();
  }
  if (url_decode(text).size() > text.size()) __builtin_trap();  // decoding never grows the text
  return 0;
}
