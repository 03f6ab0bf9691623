// The request pipelines: head reading, WebSocket hand-off, preflight, GET/HEAD and POST.
#include "http/connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <exception>
#include <optional>
#include <string>

#include "http/assets.h"
#include "http/head.h"
#include "http/response.h"
#include "http/routes.h"
#include "http/static_files.h"
#include "platform/socket.h"

namespace corvalink {

namespace {

constexpr std::string_view kApiPrefix = "/api/";

void prepare_socket(int fd) {
  set_socket_timeouts(fd, kSocketTimeoutMs, kSocketTimeoutMs);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  set_no_sigpipe(fd);
}

// Receives until the head terminator; nullopt when the peer leaves, times out, or sends
// kMaxHeadBytes without one. Bytes after the terminator stay in the buffer.
std::optional<std::string> read_head(int fd, std::size_t& head_end) {
  std::string buf;
  buf.reserve(kHeadReserve);
  char chunk[kRecvChunk];
  while (buf.size() < kMaxHeadBytes) {
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    std::size_t scan_from = buf.size() >= 3 ? buf.size() - 3 : 0;
    buf.append(chunk, static_cast<std::size_t>(n));
    std::size_t pos = buf.find(kHeadTerminator, scan_from);
    if (pos != std::string::npos) {
      head_end = pos;
      return buf;
    }
  }
  return std::nullopt;
}

void send_reply(const Request& req, const Reply& reply) {
  if (!reply.content_type.empty()) {
    send_http(req.fd, reply.status, json_reason(reply.status), reply.content_type, reply.raw_body, req.cors_origin,
              req.head_only);
    return;
  }
  send_json(req.fd, reply.body, reply.status, req.cors_origin, req.head_only);
}

void send_error(const Request& req, int status, std::string_view message) {
  send_reply(req, error_reply(status, message));
}

// The origin refusal carries no CORS headers, since the origin is the one refused.
void send_origin_refused(const Request& req) {
  send_json(req.fd, error_reply(403, "Origin not allowed").body, 403, "", req.head_only);
}

// Origin, then token: the common gate of every /api/ GET and every POST. True when it passed.
bool pass_api_gate(const Request& req, const RequestPolicy& policy) {
  switch (policy.admit(req)) {
    case RequestPolicy::Admission::kAllowed: return true;
    case RequestPolicy::Admission::kOriginRefused: send_origin_refused(req); return false;
    case RequestPolicy::Admission::kUnauthorized: send_error(req, 401, "Unauthorized"); return false;
  }
  return false;
}

void run_get(Request& req, const Router& router) {
  if (req.path == "/manifest.json") return send_json(req.fd, web_manifest(), 200, req.cors_origin, req.head_only);
  if (req.path == "/icon.svg") {
    return send_http(req.fd, 200, "OK", kIconContentType, kIconSvg, req.cors_origin, req.head_only);
  }
  if (!req.path.starts_with(kApiPrefix)) {
    return serve_static(req.fd, router.web_root, req.path, req.cors_origin, req.head_only);
  }
  if (!pass_api_gate(req, *router.policy)) return;

  const GetHandler* handler = find_route(router.get, req.path);
  if (!handler) return send_not_found(req.fd, req.cors_origin, req.head_only);
  try {
    req.query_map = parse_qs(req.query);
    send_reply(req, (*handler)(req));
  } catch (const std::exception& e) {
    send_error(req, 503, e.what());
  }
}

// The declared body length: 0 without the header, nullopt when it is not a plain decimal number
// that fits in 64 bits (surrounding blanks allowed).
std::optional<unsigned long long> parse_content_length(const HeaderMap& headers) {
  auto it = headers.find("content-length");
  if (it == headers.end()) return 0ULL;
  std::string_view v = it->second;
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  unsigned long long n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

void read_body(int fd, std::string& body, std::size_t length) {
  char chunk[kRecvChunk];
  while (body.size() < length) {
    std::size_t want = std::min(length - body.size(), sizeof chunk);
    ssize_t n = ::recv(fd, chunk, want, 0);
    if (n <= 0) break;  // what arrived is parsed as it is
    body.append(chunk, static_cast<std::size_t>(n));
  }
  if (body.size() > length) body.resize(length);
}

void run_post(Request& req, std::string body_text, const Router& router) {
  if (!pass_api_gate(req, *router.policy)) return;

  std::optional<unsigned long long> length = parse_content_length(req.headers);
  if (!length) return send_error(req, 400, "Invalid Content-Length");
  if (*length > kMaxBodyBytes) return send_error(req, 413, "Payload too large");
  read_body(req.fd, body_text, static_cast<std::size_t>(*length));

  if (body_text.empty()) {
    req.body = Json::object();
  } else {
    try {
      req.body = Json::parse(body_text);
    } catch (const std::exception&) {
      return send_error(req, 400, "Invalid JSON");
    }
    if (!req.body.is_object()) return send_error(req, 400, "JSON body must be an object");
  }

  if (std::optional<Reply> refusal = router.policy->before_post(req)) return send_reply(req, *refusal);

  const PostHandler* handler = find_route(router.post, req.path);
  if (!handler) return send_not_found(req.fd, req.cors_origin, req.head_only);
  try {
    send_reply(req, (*handler)(req));
  } catch (const std::exception& e) {
    send_error(req, 500, e.what());
  }
}

void answer_preflight(const Request& req, const RequestPolicy& policy) {
  auto origin = req.headers.find("origin");
  if (origin != req.headers.end() && !policy.origin_allowed(origin->second)) {
    return send_http(req.fd, 403, "Forbidden", kTextContentType, "Origin not allowed", "", false);
  }
  send_http(req.fd, 204, "No Content", kTextContentType, "", req.cors_origin, false);
}

// An upgrade route for this request: its path is in the table and it asks for a WebSocket.
const UpgradeHandler* find_upgrade(const Router& router, const Request& req) {
  const UpgradeHandler* handler = find_route(router.upgrade, req.path);
  if (!handler) return nullptr;
  auto upgrade = req.headers.find("upgrade");
  if (upgrade == req.headers.end() || to_lower(upgrade->second) != "websocket") return nullptr;
  return handler;
}

void serve_connection(int fd, const Router& router) {
  prepare_socket(fd);
  std::size_t head_end = 0;
  std::optional<std::string> buf = read_head(fd, head_end);
  if (!buf) return;

  RequestHead head = parse_head(std::string_view(*buf).substr(0, head_end));
  Request req;
  req.fd = fd;
  req.method = std::move(head.method);
  req.path = std::move(head.path);
  req.query = std::move(head.query);
  req.headers = std::move(head.headers);

  if (const UpgradeHandler* upgrade = find_upgrade(router, req)) {
    set_recv_timeout(fd, 0);  // a session waits for its client's next frame indefinitely
    return (*upgrade)(req);
  }

  auto origin = req.headers.find("origin");
  if (origin != req.headers.end() && !origin->second.empty() && router.policy->origin_allowed(origin->second)) {
    req.cors_origin = origin->second;
  }

  if (req.method == "OPTIONS") return answer_preflight(req, *router.policy);
  if (req.method == "GET" || req.method == "HEAD") {
    req.head_only = req.method == "HEAD";
    return run_get(req, router);
  }
  if (req.method == "POST") return run_post(req, buf->substr(head_end + kHeadTerminator.size()), router);
  send_http(fd, 405, "Method Not Allowed", kTextContentType, "Method Not Allowed", req.cors_origin, false);
}

}  // namespace

void handle_client(int fd, const Router& router) {
  try {
    serve_connection(fd, router);
  } catch (...) {
    // Nothing may escape a connection thread; its owner still closes the socket.
  }
}

}  // namespace corvalink
