// Request-head parsing and the static path checks that need no server.
#include <gtest/gtest.h>

#include <string>

#include "http/head.h"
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
      "empty:");
  EXPECT_EQ(h.method, "POST");
  EXPECT_EQ(h.path, "/api/x");
  EXPECT_EQ(h.query, "a=1?b") << "split at the first question mark only";
  EXPECT_EQ(h.headers.at("content-type"), "text/plain");
  EXPECT_EQ(h.headers.at("x-corvalink-token"), "PIN234  ") << "leading blanks removed, trailing kept";
  EXPECT_EQ(h.headers.at("x-dup"), "two") << "a later duplicate wins";
  EXPECT_EQ(h.headers.at("\xC3\x89t\xC3\x89"), "bytes") << "only A-Z are lower-cased";
  EXPECT_EQ(h.headers.at("empty"), "");
  EXPECT_EQ(h.headers.size(), 5u) << "a line without a colon is skipped";
}

TEST(ParseHead, DegenerateRequestLines) {
  EXPECT_EQ(parse_head("").method, "");
  RequestHead h = parse_head("GET");
  EXPECT_EQ(h.method, "GET");
  EXPECT_EQ(h.path, "");
  EXPECT_EQ(parse_head("GET  /a   HTTP/1.0").path, "/a") << "runs of blanks separate fields";
}

// Copies of Content-Length must agree, or the body's length is unknown and the request refused.
TEST(ParseHead, ContentLengthCopiesMustAgree) {
  struct Case {
    const char* lines;
    bool conflicting;
    const char* length;  // the value left in the map when they agree
    const char* why;
  };
  const Case cases[] = {
      {"Content-Length: 5\r\n", false, "5", "one header"},
      {"Content-Length: 5 \t\r\n", false, "5", "trailing blanks trimmed from the length alone"},
      {"Content-Length: 5\r\ncontent-length: 5\r\n", false, "5", "the same value twice"},
      {"Content-Length: 5, 5,5\r\n", false, "5", "a list of one value"},
      {"Content-Length: 5\r\nContent-Length: 6\r\n", true, nullptr, "two lines that differ"},
      {"Content-Length: 6\r\nContent-Length: 5\r\n", true, nullptr, "the later one does not win"},
      {"Content-Length: 5, 6\r\n", true, nullptr, "a list that differs"},
      {"Content-Length: 5,\r\n", true, nullptr, "an empty member"},
      {"Content-Length: 05\r\nContent-Length: 5\r\n", true, nullptr, "compared as written"},
      {"Content-Length:\r\n", true, nullptr, "empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    RequestHead h = parse_head(std::string("POST /api/x HTTP/1.1\r\n") + c.lines + "Host: h");
    EXPECT_EQ(h.conflicting_length, c.conflicting);
    if (c.length) {
      EXPECT_EQ(h.headers.at("content-length"), c.length);
    }
  }
  EXPECT_FALSE(parse_head("GET / HTTP/1.1\r\nHost: h").conflicting_length) << "no Content-Length at all";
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
