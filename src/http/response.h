// Writing answers: head and body in one write; every answer closes the connection.
#pragma once

#include <string>
#include <string_view>

#include "json/json.h"

namespace corvalink {

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";
inline constexpr const char* kTextContentType = "text/plain";

// The response head, CRLF-terminated lines ending with the empty line.
std::string build_head(int status, std::string_view reason, std::string_view content_type,
                       std::size_t content_length, std::string_view cors_origin);

void send_http(int fd, int status, std::string_view reason, std::string_view content_type,
               std::string_view body, std::string_view cors_origin, bool head_only);

// The reason phrase of a status the bridge answers with; any other reads
// "Internal Server Error", as a 500 does.
const char* json_reason(int status);

void send_json(int fd, const Json& value, int status, std::string_view cors_origin, bool head_only);

// The plain-text answers of the front end.
void send_not_found(int fd, std::string_view cors_origin, bool head_only);

}  // namespace corvalink
