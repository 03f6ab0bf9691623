// End-to-end checks that a request head another reader could take another way is refused whole
// with a 400, at once and before anything acts on it, while the same request written plainly is
// served: blanks before a colon, folded lines, bare line ends, repeated single-valued headers and
// token carriers, and a Transfer-Encoding beside a Content-Length.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "json/json.h"
#include "support/bridge.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

constexpr const char* kToken = "right-token";

// The answer's head (and whatever came with it), read until its blank line or the deadline, so
// that a WebSocket session the request opened is not waited out.
HttpResponse first_answer(Socket& s) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (got.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    got += s.read_all(200ms);
  }
  return parse_response(got);
}

// Whether a journal note with this detail was recorded.
bool journal_has(int port, const std::string& detail) {
  HttpResponse r = http_raw(port, std::string("GET /api/journal HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Corvalink-Token: ") +
                                      kToken + "\r\n\r\n");
  EXPECT_EQ(r.status, 200) << r.raw.substr(0, 300);
  const Json journal = Json::parse(r.body);
  for (const Json& entry : journal.at("entries").get_array()) {
    if (entry.at("detail").as_string_or("") == detail) return true;
  }
  return false;
}

// Each row is a POST of a journal note, except the upgrades; a note is recorded exactly when the
// request is served. A row refused here was served (or, for bare line feeds, left unanswered until
// the pause ran out) before heads were read strictly.
TEST(StrictHead, AmbiguousHeadsAreRefusedWholeAndPlainOnesServed) {
  BridgeOptions opts;
  opts.env = {{"CORVALINK_TOKEN", kToken}};
  Bridge b(opts);

  const std::string host = "Host: 127.0.0.1\r\n";
  const std::string tok = std::string("X-Corvalink-Token: ") + kToken + "\r\n";
  const std::string wrong_tok = "X-Corvalink-Token: wrong-token\r\n";
  const std::string evil = "https://evil.example";
  const std::string ws = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  struct Case {
    std::string target;
    std::string lines;       // every header line with its line end; POST rows get a 19-byte body
    int status;              // 400: refused whole
    const char* why;
    std::string end = "\r\n";  // the blank line that ends the head
    bool post = true;
  };
  const std::string cl = "Content-Length: 19\r\n";
  const Case cases[] = {
      {"/api/journal", host + "Origin: http://localhost\r\n" + tok + cl, 200, "plain: one of each"},
      {"/api/journal", "Host:\t  127.0.0.1\r\n" + tok + cl, 200, "blanks after the colon are the value's"},
      {"/api/journal", host + tok + "Accept: text/plain\r\naccept: */*\r\n" + cl, 200,
       "a header that may repeat"},
      {std::string("/api/journal?token=") + kToken, host + tok + cl, 200, "token in header and query, the same"},
      {std::string("/api/journal?a=1&a=2&token=") + kToken, host + cl, 200, "a parameter that may repeat"},

      {"/api/journal", "Host : evil.example\r\n" + tok + cl, 400, "a blank before the colon hides Host"},
      {"/api/journal", host + "Origin\t: " + evil + "\r\n" + tok + cl, 400, "a tab before the colon hides Origin"},
      {"/api/journal", host + tok + "Transfer-Encoding : chunked\r\n" + cl, 400,
       "a blank before the colon hides Transfer-Encoding"},
      {"/api/journal", host + tok + "X-Pad: a\r\n Origin: " + evil + "\r\n" + cl, 400,
       "a folded line, which another reader joins to the line before"},
      {"/api/journal", host + tok + "X-Pad: a\r\n\tb\r\n" + cl, 400, "a folded line with a tab"},
      {"/api/journal", "Host: evil.example\r\nHOST: 127.0.0.1\r\n" + tok + cl, 400, "Host twice"},
      {"/api/journal", host + tok + cl + "content-length: 19\r\n", 400, "Content-Length twice, agreeing"},
      {"/api/journal", host + tok + "Content-Length: 19, 19\r\n", 400, "Content-Length as a list"},
      {"/api/journal", host + "Origin: " + evil + "\r\norigin: http://localhost\r\n" + tok + cl, 400, "Origin twice"},
      {"/api/journal", host + wrong_tok + "x-corvalink-token: " + kToken + "\r\n" + cl, 400,
       "the token header twice, wrong then right"},
      {"/api/journal", host + "X-Tessarune-Token: wrong-token\r\nx-TESSARUNE-token: " + kToken + "\r\n" + cl, 400,
       "the other token header twice"},
      {std::string("/api/journal?token=wrong-token&token=") + kToken, host + cl, 400, "?token= twice"},
      {std::string("/api/journal?token=wrong-token&%74oken=") + kToken, host + cl, 400,
       "?token= twice, once percent-encoded"},
      {"/api/journal", host + tok + "Transfer-Encoding: chunked\r\n" + cl, 400,
       "Transfer-Encoding beside Content-Length"},
      {"/api/journal", "Host: 127.0.0.1\n" + tok + cl, 400, "a line ended by a bare line feed"},
      {"/api/journal", "Host: 127.0.0.1\nX-Corvalink-Token: right-token\nContent-Length: 19\n", 400,
       "a head ended by bare line feeds", "\n"},
      {"/api/journal", host + "X-Pad: a\rOrigin: " + evil + "\r\n" + tok + cl, 400, "a bare carriage return"},

      {std::string("/ws?token=") + kToken, host + ws, 101, "an upgrade with one ?token=", "\r\n", false},
      {std::string("/ws?token=wrong-token&token=") + kToken, host + ws, 400, "an upgrade with ?token= twice",
       "\r\n", false},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    char detail[8];
    std::snprintf(detail, sizeof detail, "row-%02d", row++);
    const std::string body = c.post ? std::string(R"({"detail":")") + detail + "\"}" : "";
    ASSERT_TRUE(!c.post || body.size() == 19);
    const std::string request_line = (c.post ? "POST " : "GET ") + c.target + " HTTP/1.1" + (c.end == "\n" ? "\n" : "\r\n");
    const std::string request = request_line + c.lines + c.end + body;

    Socket s(b.port());
    ASSERT_TRUE(s.send(request));
    HttpResponse r = first_answer(s);
    EXPECT_EQ(r.status, c.status) << r.raw.substr(0, 300);
    if (r.status == 400) {
      EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
      Json answer = Json::parse(r.body);
      EXPECT_TRUE(answer.at("ok").is_bool() && !answer.at("ok").get_bool()) << r.body;
      EXPECT_TRUE(answer.at("error").is_string()) << r.body;
      EXPECT_FALSE(r.has_header("access-control-allow-origin"));
    }
    s.close();
    if (c.post) {
      EXPECT_EQ(journal_has(b.port(), detail), c.status == 200);
    }
  }
}

}  // namespace
