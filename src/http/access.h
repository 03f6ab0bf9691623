// Who may use the API: the token (PIN) test, the Origin allow-list and the loopback test.
#pragma once

#include <string>
#include <string_view>

#include "http/request.h"

// The decision of check_auth with the peer already classified; pure, for tests.
bool auth_allows(const std::string& token, bool enforce_local, bool peer_is_local,
                 const HeaderMap& headers, std::string_view raw_query);

// Against g_access_token and g_token_enforce_local, with the socket's peer address.
bool check_auth(int fd, const HeaderMap& headers, std::string_view raw_query);

// Pages from localhost, *.local and private-looking addresses may talk to the bridge.
bool is_allowed_origin(std::string_view origin);

// The peer's IPv4 address starts with 127.
bool is_loopback_fd(int fd);

// Byte-for-byte equality whose run time does not depend on where the bytes differ.
bool tokens_equal(std::string_view a, std::string_view b);
