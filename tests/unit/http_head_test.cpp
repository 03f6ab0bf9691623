// Request-head parsing, the rules a head is refused by, and the static path checks that need no
// server.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "http/head.h"
#include "http/routes.h"
#include "http/static_files.h"

using namespace corvalink;

namespace {

TEST(ParseHead, RequestLineHeadersAndTarget) {
  RequestHead h = parse_head(
      "POST /api/x?a=1?b HTTP/1.1\r\n"
      "Content-Type: text/plain\r\n"
      "X-Corvalink-Token:   PIN234  \r\n"
      "no colon here\r\n"
      "x-dup: one\r\n"
      "X-Dup: two\r\n"
      "\xC3\x89T\xC3\x89: bytes\r\n"
      "Content-Length: 5 \t\r\n"
      "empty:");
  EXPECT_EQ(h.method, "POST");
  EXPECT_EQ(h.path, "/api/x");
  EXPECT_EQ(h.query, "a=1?b") << "split at the first question mark only";
  EXPECT_EQ(h.headers.at("content-type"), "text/plain");
  EXPECT_EQ(h.headers.at("x-corvalink-token"), "PIN234  ") << "leading blanks removed, trailing kept";
  EXPECT_EQ(h.headers.at("x-dup"), "two") << "a later duplicate wins";
  EXPECT_EQ(h.headers.at("\xC3\x89t\xC3\x89"), "bytes") << "only A-Z are lower-cased";
  EXPECT_EQ(h.headers.at("empty"), "");
  EXPECT_EQ(h.headers.at("content-length"), "5") << "a length is read as a number: trailing blanks dropped";
  EXPECT_EQ(h.headers.size(), 6u) << "a line without a colon is skipped";
  EXPECT_EQ(h.fault, HeadFault::kNone);
}

TEST(ParseHead, DegenerateRequestLines) {
  EXPECT_EQ(parse_head("").method, "");
  RequestHead h = parse_head("GET");
  EXPECT_EQ(h.method, "GET");
  EXPECT_EQ(h.path, "");
  EXPECT_EQ(parse_head("GET  /a   HTTP/1.0").path, "/a") << "runs of blanks separate fields";
}

// The rules a head is refused by, with a policy that names one credential header and one
// credential parameter. A row that is served shows the other side of the rule next to it.
class CredentialPolicy final : public RequestPolicy {
 public:
  bool origin_allowed(std::string_view) const override { return true; }
  Admission admit(const Request&) const override { return Admission::kAllowed; }
  void identify(Request&) const override {}
  std::optional<Reply> before_post(Request&) const override { return std::nullopt; }
  bool is_credential_header(std::string_view name) const override { return name == "x-key"; }
  bool is_credential_param(std::string_view name) const override { return name == "key"; }
};

TEST(HeadRefusal, AmbiguousHeadsAreRefusedAndPlainOnesServed) {
  struct Case {
    std::string head;  // without its terminator
    const char* refusal;  // nullptr: served
    const char* why;
  };
  const std::string line = "POST /api/x HTTP/1.1\r\n";
  const Case cases[] = {
      {line + "Host: h\r\nContent-Length: 5\r\nX-Key: k", nullptr, "one of each"},
      {line + "Host:\t h \r\nX-A:1", nullptr, "blanks after the colon"},
      {line + "no colon here\r\nHost: h", nullptr, "a line without a colon is only skipped"},
      {line + "Accept: a\r\naccept: b", nullptr, "a header that may repeat"},
      {line + "Transfer-Encoding: chunked", nullptr, "Transfer-Encoding alone (refused later as unsupported)"},

      {line + "Host : h", "Blank in a header name", "a space before the colon"},
      {line + "Origin\t: o", "Blank in a header name", "a tab before the colon"},
      {line + "X Y: z", "Blank in a header name", "a blank inside the name"},
      {line + "X-A: 1\r\n b", "Folded header line", "a line starting with a space"},
      {line + "X-A: 1\r\n\tHost: h", "Folded header line", "a line starting with a tab"},
      {line + "Host: h\nX-A: 1", "Bare line feed in the request head", "a header line ended by LF alone"},
      {"GET / HTTP/1.1\nHost: h", "Bare line feed in the request head", "the request line ended by LF alone"},
      {line + "X-A: 1\rHost: h", "Bare carriage return in the request head", "a CR inside a line"},
      {line + "X-A: 1\r", "Bare carriage return in the request head", "a CR before the terminator"},
      {line + "Host : h\r\n folded", "Blank in a header name", "the first fault is the one named"},
      {line + "Transfer-Encoding: chunked\r\nContent-Length: 5", "Transfer-Encoding with Content-Length",
       "two framings of the body"},

      {line + "Content-Length: 5\r\ncontent-length: 5", "Invalid Content-Length", "the length twice, agreeing"},
      {line + "Host: a\r\nHOST: a\r\nhost: b", "Repeated header: host", "Host three times, any case"},
      {line + "Origin: a\r\norigin: b", "Repeated header: origin", "Origin twice"},
      {line + "X-Key: a\r\nx-key: a", "Repeated header: x-key", "a credential header twice, even agreeing"},
      {"GET /?key=a&k%65y=b HTTP/1.1", "Repeated query parameter: key", "a credential parameter twice, one encoded"},
      {"GET /?key=a&a=1&a=2&keys=b HTTP/1.1", nullptr, "other parameters may repeat"},
  };
  const CredentialPolicy policy;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::optional<std::string> refusal = head_refusal(parse_head(c.head), policy);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refusal) << *refusal;
    } else {
      EXPECT_EQ(refusal.value_or("<served>"), c.refusal);
    }
  }
}

// The reader looks at each segment as it arrives: a CR that came at the end of the previous one
// still ends its line properly.
TEST(FindBareLineFeed, LooksBackAcrossTheSegmentStart) {
  constexpr std::size_t kNone = std::string_view::npos;
  struct Case {
    std::string_view bytes;
    std::size_t from;
    std::size_t found;
    const char* why;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: h\r\n", 0, kNone, "CR LF throughout"},
      {"GET / HTTP/1.1\r", 15, kNone, "no LF yet"},
      {"GET / HTTP/1.1\r\n", 15, kNone, "the CR came in the segment before"},
      {"GET / HTTP/1.1\n", 14, 14, "LF alone, first byte of its segment"},
      {"\n", 0, 0, "LF as the very first byte"},
      {"a\r\nb\nc\n", 0, 4, "the first bare one after good ones"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(find_bare_line_feed(c.bytes, c.from), c.found);
  }
}

TEST(PathWithin, ComparesWholeComponents) {
  struct Case {
    const char* root;
    const char* candidate;
    bool inside;
    const char* why;
  };
  const Case cases[] = {
      {"/srv/web", "/srv/web/index.html", true, "file in the root"},
      {"/srv/web", "/srv/web/a/b.css", true, "file below the root"},
      {"/srv/web/", "/srv/web/index.html", true, "root with a trailing separator"},
      {"/srv/web", "/srv/web-private/x.html", false, "sibling that shares the root's name as a prefix"},
      {"/srv/web", "/srv/x.html", false, "parent folder"},
      {"/srv/web", "/srv", false, "shorter than the root"},
      {"/", "/etc/passwd", true, "filesystem root contains everything"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(path_within(c.root, c.candidate), c.inside);
  }
}

TEST(MimeTypeFor, KnownExtensionsInAnyCase) {
  EXPECT_EQ(mime_type_for(".JS").value_or(""), "application/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for(".html").value_or(""), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type_for(".Ico").value_or(""), "image/x-icon");
  EXPECT_FALSE(mime_type_for(".txt"));
  EXPECT_FALSE(mime_type_for(""));
}

}  // namespace
