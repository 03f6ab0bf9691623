// Response writers shared by the front end, the static file server and every route.
#include "http/response.h"

#include "platform/send_parts.h"
#include "platform/socket.h"

namespace corvalink {

namespace {

// send_json reserves this much before writing, enough for the common small answers.
constexpr std::size_t kJsonReserve = 264;

constexpr std::string_view kCorsAllowHeaders =
    "Content-Type, X-Corvalink-Token, X-Corvalink-Client, X-Tessarune-Token, X-Tessarune-Client, X-Corvalink-Secret";
constexpr std::string_view kCorsAllowMethods = "GET, POST, HEAD, OPTIONS";

}  // namespace

std::string build_head(int status, std::string_view reason, std::string_view content_type,
                       std::size_t content_length, std::string_view cors_origin) {
  std::string head;
  head.reserve(256 + cors_origin.size());
  head.append("HTTP/1.1 ").append(std::to_string(status)).append(" ").append(reason).append("\r\n");
  head.append("Content-Type: ").append(content_type).append("\r\n");
  head.append("Content-Length: ").append(std::to_string(content_length)).append("\r\n");
  head.append("Cache-Control: no-store\r\n");
  head.append("Connection: close\r\n");
  if (!cors_origin.empty()) {
    head.append("Access-Control-Allow-Origin: ").append(cors_origin).append("\r\n");
    head.append("Access-Control-Allow-Headers: ").append(kCorsAllowHeaders).append("\r\n");
    head.append("Access-Control-Allow-Methods: ").append(kCorsAllowMethods).append("\r\n");
  }
  head.append("\r\n");
  return head;
}

std::chrono::steady_clock::time_point answer_deadline(std::size_t bytes) {
  const auto allowance = std::chrono::duration<double>(static_cast<double>(bytes) / kAnswerPace);
  return std::chrono::steady_clock::now() + kAnswerFloor +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(allowance);
}

void send_http(int fd, int status, std::string_view reason, std::string_view content_type,
               std::string_view body, std::string_view cors_origin, bool head_only) {
  std::string head = build_head(status, reason, content_type, body.size(), cors_origin);
  // Write errors are never reported: the connection is closed right after either way.
  if (head_only || body.empty()) {
    send_all(fd, head);
    return;
  }
  send_both(fd, head, body, answer_deadline(head.size() + body.size()));
}

const char* json_reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Internal Server Error";
  }
}

void send_json(int fd, const Json& value, int status, std::string_view cors_origin, bool head_only) {
  std::string body;
  body.reserve(kJsonReserve);
  value.dump_to(body);
  send_http(fd, status, json_reason(status), kJsonContentType, body, cors_origin, head_only);
}

void send_not_found(int fd, std::string_view cors_origin, bool head_only) {
  send_http(fd, 404, "Not Found", kTextContentType, "Not Found", cors_origin, head_only);
}

}  // namespace corvalink
