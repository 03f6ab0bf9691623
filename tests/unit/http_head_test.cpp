// Request-head parsing and the static path checks that need no server.
#include <gtest/gtest.h>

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
