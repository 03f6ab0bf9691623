// Fuzzes the request-head parser with arbitrary bytes, as a client could send them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/access.h"
#include "http/head.h"
#include "http/query.h"

using namespace corvalink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view head = text.substr(0, text.find(kHeadTerminator));
  RequestHead h = parse_head(head);
  auto origin = h.headers.find("origin");
  if (origin != h.headers.end()) is_allowed_origin(origin->second);
  auth_allows("PIN234", true, false, h.headers, parse_qs(h.query));
  return 0;
}
