// The request pipelines: head reading, WebSocket hand-off, preflight, GET/HEAD and POST, all
// within one deadline per request, and the closing of the connection.
#include "http/connection.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <string>

#include "http/assets.h"
#include "http/head.h"
#include "http/response.h"
#include "http/routes.h"
#include "http/static_files.h"
#include "platform/listener.h"
#include "platform/socket.h"

namespace corvalink {

namespace {

constexpr std::string_view kApiPrefix = "/api/";
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

using Clock = std::chrono::steady_clock;

// One connection's exchange: its socket, when its request must be in, and whether the answer
// leaves input behind that the close must wait out.
struct Exchange {
  int fd = -1;
  Peer peer;  // as accept() gave it
  ConnectionSlot* slot = nullptr;
  Clock::time_point deadline;
  bool input_unread = false;
};

enum class HeadStatus { kComplete, kGone, kTooLarge, kBareLineFeed };

// Receives until the head terminator, never past kMaxHeadBytes: a head that fits with its
// terminator is complete, whatever the segments. kGone when the peer leaves, pauses too long or
// misses the deadline; kBareLineFeed as soon as a line ends in LF alone, since such a head is
// refused anyway and its terminator, if it ever comes, would not be CR LF CR LF. Bytes after the
// terminator stay in the buffer.
HeadStatus read_head(const Exchange& ex, std::string& buf, std::size_t& head_end) {
  buf.reserve(kHeadReserve);
  char chunk[kRecvChunk];
  while (buf.size() < kMaxHeadBytes) {
    const Received got = recv_before(ex.fd, chunk, std::min(sizeof chunk, kMaxHeadBytes - buf.size()), ex.deadline,
                                     kReadPause);
    if (got.status != RecvStatus::kData) return HeadStatus::kGone;
    std::size_t scan_from = buf.size() >= 3 ? buf.size() - 3 : 0;
    buf.append(chunk, got.count);
    std::size_t pos = buf.find(kHeadTerminator, scan_from);
    if (pos != std::string::npos) {
      head_end = pos;
      return HeadStatus::kComplete;
    }
    if (find_bare_line_feed(buf, buf.size() - got.count) != std::string::npos) return HeadStatus::kBareLineFeed;
  }
  return HeadStatus::kTooLarge;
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

// Origin, then token: the common gate of every /api/ GET and every POST. True when it passed
// and the connection still holds its slot, which it now keeps.
bool pass_api_gate(Request& req, const RequestPolicy& policy, ConnectionSlot& slot) {
  switch (policy.admit(req)) {
    case RequestPolicy::Admission::kAllowed:
      if (!slot.prove()) return false;
      policy.identify(req);
      return true;
    case RequestPolicy::Admission::kOriginRefused: send_origin_refused(req); return false;
    case RequestPolicy::Admission::kUnauthorized: send_error(req, 401, "Unauthorized"); return false;
  }
  return false;
}

void run_get(Request& req, ConnectionSlot& slot, const Router& router, StaticFileCache& static_files) {
  if (req.path == "/manifest.json") return send_json(req.fd, web_manifest(), 200, req.cors_origin, req.head_only);
  if (req.path == "/icon.svg") {
    return send_http(req.fd, 200, "OK", kIconContentType, kIconSvg, req.cors_origin, req.head_only);
  }
  if (!req.path.starts_with(kApiPrefix)) {
    return serve_static(req.fd, static_files, router.web_root, req.path, req.cors_origin, req.head_only);
  }
  if (!pass_api_gate(req, *router.policy, slot)) return;

  const GetHandler* handler = find_route(router.get, req.path);
  if (!handler) return send_not_found(req.fd, req.cors_origin, req.head_only);
  try {
    send_reply(req, (*handler)(req));
  } catch (const std::exception& e) {
    send_error(req, 503, e.what());
  }
}

// The declared body length: 0 without the header, nullopt when it is not a plain decimal number
// that fits in 64 bits (the head parser has trimmed it, and a head with two was refused).
std::optional<unsigned long long> parse_content_length(const HeaderMap& headers) {
  auto it = headers.find("content-length");
  if (it == headers.end()) return 0ULL;
  std::string_view v = it->second;
  unsigned long long n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
  return n;
}

bool expects_continue(const HeaderMap& headers) {
  auto it = headers.find("expect");
  if (it == headers.end()) return false;
  std::string value = to_lower(it->second);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  return value == "100-continue";
}

enum class BodyStatus { kWhole, kCut, kTimedOut };

// Reads until `body` holds `length` bytes; a longer body is cut to the length. kCut when the
// peer stops sending (closes) first, kTimedOut when the deadline or a long pause comes first.
BodyStatus read_body(const Exchange& ex, std::string& body, std::size_t length) {
  if (body.size() > length) body.resize(length);
  char chunk[kRecvChunk];
  while (body.size() < length) {
    const Received got = recv_before(ex.fd, chunk, std::min(length - body.size(), sizeof chunk), ex.deadline,
                                     kReadPause);
    if (got.status == RecvStatus::kClosed) return BodyStatus::kCut;
    if (got.status == RecvStatus::kTimedOut) return BodyStatus::kTimedOut;
    body.append(chunk, got.count);
  }
  return BodyStatus::kWhole;
}

void run_post(Request& req, Exchange& ex, std::string body_text, const Router& router) {
  if (!pass_api_gate(req, *router.policy, *ex.slot)) return;

  // Bodies come with a Content-Length only; a chunked one would otherwise be taken as empty.
  if (req.headers.contains("transfer-encoding")) return send_error(req, 501, "Transfer-Encoding not supported");
  std::optional<unsigned long long> length = parse_content_length(req.headers);
  if (!length) return send_error(req, 400, kInvalidContentLength);
  if (*length > kMaxBodyBytes) return send_error(req, 413, "Payload too large");
  const auto want = static_cast<std::size_t>(*length);
  if (body_text.size() < want && expects_continue(req.headers)) send_all(req.fd, kContinue);
  switch (read_body(ex, body_text, want)) {
    case BodyStatus::kWhole: ex.input_unread = false; break;
    case BodyStatus::kCut: return send_error(req, 400, "Incomplete body");
    case BodyStatus::kTimedOut: return send_error(req, 408, "Request timeout");
  }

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

// Whether the request says a body follows: the close must then wait for it to stop coming.
bool declares_body(const HeaderMap& headers) {
  auto length = headers.find("content-length");
  return headers.contains("transfer-encoding") || (length != headers.end() && length->second != "0");
}

// Returns true when the connection was handed to an upgrade handler (which has answered and
// served it to its end).
bool serve_connection(Exchange& ex, const Router& router, StaticFileCache& static_files) {
  set_connection_options(ex.fd, kSocketTimeoutMs);  // what the listener did not hand down
  std::string buf;
  std::size_t head_end = 0;
  const HeadStatus head_status = read_head(ex, buf, head_end);
  // Every answer below is this thread's to write only while the slot is still the connection's.
  if (head_status == HeadStatus::kGone || !ex.slot->begin_answer()) return false;
  switch (head_status) {
    case HeadStatus::kComplete: break;
    case HeadStatus::kGone: return false;
    case HeadStatus::kTooLarge:
      ex.input_unread = true;
      send_json(ex.fd, error_reply(431, "Request header fields too large").body, 431, "", false);
      return false;
    case HeadStatus::kBareLineFeed:
      ex.input_unread = true;
      send_json(ex.fd, error_reply(400, fault_text(HeadFault::kBareLineFeed)).body, 400, "", false);
      return false;
  }

  RequestHead head = parse_head(std::string_view(buf).substr(0, head_end));
  // Refused before anything reads it, upgrades included: no CORS headers, and the rest of the
  // request, whose framing is in doubt, is read and dropped by the lingering close.
  if (const std::optional<std::string> refusal = head_refusal(head, *router.policy)) {
    ex.input_unread = true;
    send_json(ex.fd, error_reply(400, *refusal).body, 400, "", false);
    return false;
  }
  Request req;
  req.fd = ex.fd;
  req.method = std::move(head.method);
  req.path = std::move(head.path);
  req.query = std::move(head.query);
  req.query_map = parse_qs(req.query);
  req.headers = std::move(head.headers);
  req.peer = ex.peer;
  ex.input_unread = declares_body(req.headers);

  if (const UpgradeHandler* upgrade = find_upgrade(router, req)) {
    if (!ex.slot->enter_session()) {
      send_json(ex.fd, error_reply(503, "Too many WebSocket sessions").body, 503, "", false);
      return false;
    }
    set_recv_timeout(ex.fd, 0);  // a session waits for its client's next frame indefinitely
    (*upgrade)(req);
    return true;
  }

  auto origin = req.headers.find("origin");
  if (origin != req.headers.end() && !origin->second.empty() && router.policy->origin_allowed(origin->second)) {
    req.cors_origin = origin->second;
  }

  if (req.method == "OPTIONS") {
    answer_preflight(req, *router.policy);
  } else if (req.method == "GET" || req.method == "HEAD") {
    req.head_only = req.method == "HEAD";
    run_get(req, *ex.slot, router, static_files);
  } else if (req.method == "POST") {
    run_post(req, ex, buf.substr(head_end + kHeadTerminator.size()), router);
  } else {
    send_http(ex.fd, 405, "Method Not Allowed", kTextContentType, "Method Not Allowed", req.cors_origin, false);
  }
  return false;
}

// The answer is out. Input the request still had coming is read and dropped after a half-close
// (for at most kLingerTime), so that the close is not a reset that could destroy the answer.
void finish(const Exchange& ex) {
  if (!ex.input_unread) {
    discard_pending(ex.fd, kMaxHeadBytes);
    return;
  }
  shutdown_send(ex.fd);
  const Clock::time_point until = Clock::now() + kLingerTime;
  char sink[kRecvChunk];
  while (recv_before(ex.fd, sink, sizeof sink, until, kLingerTime).status == RecvStatus::kData) {
  }
}

}  // namespace

void handle_client(int fd, const Peer& peer, const Router& router, StaticFileCache& static_files,
                   ConnectionSlot& slot) {
  Exchange ex{fd, peer, &slot, Clock::now() + kRequestDeadline};
  try {
    if (serve_connection(ex, router, static_files)) return;
    finish(ex);
  } catch (...) {
    // Nothing may escape a connection worker; its owner still closes the socket.
  }
}

namespace {

std::string service_unavailable(std::string_view message) {
  std::string body;
  error_reply(503, message).body.dump_to(body);
  return build_head(503, json_reason(503), kJsonContentType, body.size(), "") + body;
}

}  // namespace

void refuse_connection(int fd, std::string_view message) {
  // What the client has already sent is dropped first, so that the close is not a reset.
  discard_pending(fd, kMaxHeadBytes);
  send_nowait(fd, service_unavailable(message));
  shutdown_send(fd);
  discard_pending(fd, kMaxHeadBytes);
}

void displace_connection(int fd, std::string_view message, bool answer) {
  // The worker drains what the client sent before it closes the socket, so that the close is
  // not a reset that destroys the answer.
  if (answer) send_nowait(fd, service_unavailable(message));
  shutdown_both(fd);
}

}  // namespace corvalink
