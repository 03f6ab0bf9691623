// Fuzzes the request-head parser and the rules a head is refused by with arbitrary bytes, as a
// client could send them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "api/access.h"
#include "http/head.h"
#include "http/query.h"
#include "http/routes.h"

using namespace corvalink;

namespace {

// The front end's view of the application: only which names carry the token.
class TokenCarriers final : public RequestPolicy {
 public:
  bool origin_allowed(std::string_view) const override { return true; }
  Admission admit(const Request&) const override { return Admission::kAllowed; }
  void identify(Request&) const override {}
  std::optional<Reply> before_post(Request&) const override { return std::nullopt; }
  bool is_credential_header(std::string_view name) const override { return is_token_header(name); }
  bool is_credential_param(std::string_view name) const override { return is_token_param(name); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view head = text.substr(0, text.find(kHeadTerminator));
  RequestHead h = parse_head(head);
  // The reader refuses a bare LF as it arrives; the parser must never take such a head as sound.
  if (find_bare_line_feed(head, 0) != std::string_view::npos && h.fault == HeadFault::kNone) __builtin_trap();
  static const TokenCarriers policy;
  const std::optional<std::string> refusal = head_refusal(h, policy);
  if (h.fault != HeadFault::kNone && !refusal) __builtin_trap();
  auto origin = h.headers.find("origin");
  if (origin != h.headers.end()) is_allowed_origin(origin->second);
  auth_allows("PIN234", true, false, h.headers, parse_qs(h.query));
  return 0;
}
