// Who may use the API: the token (PIN) test and the Origin allow-list, as pure rules.
#pragma once

#include <string>
#include <string_view>

#include "http/request.h"

namespace corvalink {

// The token decision with the peer already classified: an empty token lets everyone in; a PIN
// (enforce_local false) lets this machine in without it; otherwise the token must come in a
// token header or the "token" query parameter.
bool auth_allows(const std::string& token, bool enforce_local, bool peer_is_local,
                 const HeaderMap& headers, std::string_view raw_query);

// Pages from localhost, *.local and private-looking addresses may talk to the bridge.
bool is_allowed_origin(std::string_view origin);

// Byte-for-byte equality whose run time does not depend on where the bytes differ.
bool tokens_equal(std::string_view a, std::string_view b);

}  // namespace corvalink
