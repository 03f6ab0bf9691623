// Request-line and header parsing: lenient about what cannot be read two ways (blanks around
// values, case of names, lines without a colon), strict about what can.
#include "http/head.h"

#include <algorithm>

#include "http/query.h"
#include "http/routes.h"

namespace corvalink {

namespace {

constexpr std::string_view kContentLength = "content-length";
constexpr std::string_view kTransferEncoding = "transfer-encoding";
// Headers only one value of which can hold, whatever the application: the host the request is
// for and the page that sent it (both checked before anything runs). Content-Length is one too,
// answered as a length that does not parse.
constexpr std::string_view kSingleValued[] = {"host", "origin"};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void note(RequestHead& out, HeadFault fault) {
  if (out.fault == HeadFault::kNone) out.fault = fault;
}

// Splits the request line on runs of blanks; the third token (the version) is ignored.
void parse_request_line(std::string_view line, RequestHead& out) {
  std::string* fields[] = {&out.method, &out.target};
  std::size_t i = 0;
  for (std::string* field : fields) {
    while (i < line.size() && is_blank(line[i])) ++i;
    // With no token left, start equals the line's size and substr gives an empty string, so a line
    // of just "GET" leaves the target empty.
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    *field = std::string(line.substr(start, i - start));
  }
}

std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

void parse_header_line(std::string_view line, RequestHead& out) {
  if (!line.empty() && is_blank(line.front())) return note(out, HeadFault::kFoldedLine);
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view raw_name = line.substr(0, colon);
  if (std::any_of(raw_name.begin(), raw_name.end(), is_blank)) return note(out, HeadFault::kBlankInName);
  std::size_t v = colon + 1;
  while (v < line.size() && is_blank(line[v])) ++v;
  std::string name = to_lower(std::string(raw_name));
  std::string_view value = line.substr(v);
  // The length alone is read as a number, so blanks after it are no part of it.
  if (name == kContentLength) value = trim_trailing_blanks(value);
  if (out.headers.contains(name) && std::find(out.repeated.begin(), out.repeated.end(), name) == out.repeated.end()) {
    out.repeated.push_back(name);
  }
  out.headers[std::move(name)] = std::string(value);
}

}  // namespace

std::string to_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::size_t find_bare_line_feed(std::string_view bytes, std::size_t from) {
  for (std::size_t i = bytes.find('\n', from); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    if (i == 0 || bytes[i - 1] != '\r') return i;
  }
  return std::string_view::npos;
}

std::string_view fault_text(HeadFault fault) {
  switch (fault) {
    case HeadFault::kNone: return "";
    case HeadFault::kBareLineFeed: return "Bare line feed in the request head";
    case HeadFault::kBareCarriageReturn: return "Bare carriage return in the request head";
    case HeadFault::kFoldedLine: return "Folded header line";
    case HeadFault::kBlankInName: return "Blank in a header name";
    case HeadFault::kLengthBesideChunked: return "Transfer-Encoding with Content-Length";
  }
  return "";
}

RequestHead parse_head(std::string_view head) {
  RequestHead out;
  bool first = true;
  while (true) {
    const std::size_t nl = head.find('\n');
    std::string_view line = head.substr(0, nl);
    if (nl != std::string_view::npos) {
      if (line.empty() || line.back() != '\r') note(out, HeadFault::kBareLineFeed);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    if (line.find('\r') != std::string_view::npos) note(out, HeadFault::kBareCarriageReturn);
    if (first) {
      parse_request_line(line, out);
      first = false;
    } else {
      parse_header_line(line, out);
    }
    if (nl == std::string_view::npos) break;
    head.remove_prefix(nl + 1);
  }
  if (out.headers.contains(std::string(kContentLength)) && out.headers.contains(std::string(kTransferEncoding))) {
    note(out, HeadFault::kLengthBesideChunked);
  }
  std::size_t q = out.target.find('?');
  out.path = out.target.substr(0, q);
  out.query = q == std::string::npos ? "" : out.target.substr(q + 1);
  return out;
}

std::optional<std::string> head_refusal(const RequestHead& head, const RequestPolicy& policy) {
  if (head.fault != HeadFault::kNone) return std::string(fault_text(head.fault));
  for (const std::string& name : head.repeated) {
    if (name == kContentLength) return std::string(kInvalidContentLength);
    const bool single = std::find(std::begin(kSingleValued), std::end(kSingleValued), name) != std::end(kSingleValued);
    if (single || policy.is_credential_header(name)) return "Repeated header: " + name;
  }
  for (const std::string& name : repeated_names(head.query)) {
    if (policy.is_credential_param(name)) return "Repeated query parameter: " + name;
  }
  return std::nullopt;
}

}  // namespace corvalink
