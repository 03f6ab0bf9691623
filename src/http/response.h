// Writing answers: head and body in one write; every answer closes the connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/json.h"

namespace corvalink {

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";
inline constexpr const char* kTextContentType = "text/plain";

// An answer must be written whole within kAnswerFloor plus one second per kAnswerPace bytes, or
// the connection is closed and the answer's memory freed: a reader that trickles cannot hold a
// slot and a large answer (a big set's snapshot is tens of MB) for as long as it likes. 256 KiB/s
// is 2 Mbit/s, below the worst Wi-Fi a phone still works on; the floor covers a slow start.
inline constexpr std::chrono::seconds kAnswerFloor{10};
inline constexpr std::size_t kAnswerPace = 262144;  // bytes per second of the allowance

// When writing an answer of `bytes` (head and body) begun now must be over.
std::chrono::steady_clock::time_point answer_deadline(std::size_t bytes);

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
