// The request head: finding its end in the received bytes and splitting it into its parts.
#pragma once

#include <string>
#include <string_view>

#include "http/request.h"

namespace corvalink {

inline constexpr std::string_view kHeadTerminator = "\r\n\r\n";

struct RequestHead {
  std::string method;
  std::string target;
  std::string path;
  std::string query;
  HeaderMap headers;
  // Content-Length lines (or comma-separated members of one) that disagree: the body's length
  // cannot be known. When they all agree, headers["content-length"] holds the one value.
  bool conflicting_length = false;
};

// Parses the head (the bytes before the terminator). Never fails: missing pieces stay empty.
RequestHead parse_head(std::string_view head);

// ASCII lower-casing of A-Z; other bytes unchanged.
std::string to_lower(std::string s);

}  // namespace corvalink
