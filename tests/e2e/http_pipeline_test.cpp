// End-to-end checks of the request pipeline of corvalink-bridge: reading the head and body,
// method dispatch, response format, size limits, refusals, edge answers, the connection limit, and
// the stop that ends every connection thread, those waiting in accept among them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json/json.h"
#include "support/bridge.h"
#include "support/sim.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr std::size_t kMaxBody = 4194304;

BridgeOptions with_env(std::map<std::string, std::string> env) {
  BridgeOptions o;
  o.env = std::move(env);
  return o;
}

std::string get_req(const std::string& target, const std::string& extra_headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n";
}

std::string post_req(const std::string& target, const std::string& body, const std::string& extra_headers = "") {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n" + extra_headers + "\r\n" + body;
}

Json journal(int port) {
  HttpResponse r = http_raw(port, get_req("/api/journal"));
  EXPECT_EQ(r.status, 200) << r.raw.substr(0, 300);
  return Json::parse(r.body).at("entries");
}

std::string last_detail(int port) {
  Json entries = journal(port);
  if (!entries.is_array() || entries.size() == 0) return "<no entry>";
  return entries.get_array().back().at("detail").as_string_or("<not a string>");
}

std::size_t access_control_header_count(const HttpResponse& r) {
  std::size_t n = 0;
  for (const auto& [name, value] : r.headers) n += name.rfind("access-control-", 0) == 0 ? 1 : 0;
  return n;
}

void set_nodelay(const Socket& s) {
  int one = 1;
  setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Threads of a process, as the kernel counts them.
int thread_count(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// A JSON object of exactly `size` bytes: a journal note whose detail pads it out.
constexpr std::string_view kNotePrefix = R"({"kind":"note","label":"Note","detail":")";
constexpr std::string_view kNoteSuffix = R"("})";
std::string note_of_size(std::size_t size) {
  return std::string(kNotePrefix) + std::string(size - kNotePrefix.size() - kNoteSuffix.size(), 'x') +
         std::string(kNoteSuffix);
}

TEST(HttpPipeline, HeadSplitOverSegmentsIsAssembled) {
  Bridge b;
  const std::string head = get_req("/api/journal");
  const std::size_t term = head.size() - 4;  // offset of "\r\n\r\n"
  struct Case {
    std::vector<std::string> pieces;
    const char* why;
  };
  std::vector<Case> cases = {
      {{"GET /api/jo", "urnal HTTP/1.1\r\nHo", "st: 127.0.0.1\r\n\r\n"}, "cut inside the request line and a header"},
      {{head.substr(0, term + 1), head.substr(term + 1)}, "terminator cut after its first byte"},
      {{head.substr(0, term + 2), head.substr(term + 2)}, "terminator cut in its middle"},
      {{head.substr(0, term + 3), head.substr(term + 3)}, "terminator cut before its last byte"},
  };
  Case bytewise{{}, "one byte per segment"};
  for (char c : head) bytewise.pieces.emplace_back(1, c);
  cases.push_back(bytewise);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Socket s(b.port());
    set_nodelay(s);
    for (const auto& piece : c.pieces) {
      ASSERT_TRUE(s.send(piece));
      std::this_thread::sleep_for(c.pieces.size() > 10 ? 5ms : 40ms);
    }
    HttpResponse r = parse_response(s.read_all());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"entries":[],"ok":true})");
  }
}

TEST(HttpPipeline, PostBodyIsReadWhereverItArrives) {
  Bridge b;
  struct Case {
    std::vector<std::string> pieces;  // concatenated: one whole request
    const char* detail;
    const char* why;
  };
  const std::string body1 = R"({"detail":"same-segment"})";
  const std::string body2 = R"({"detail":"later-segments"})";
  const std::string head2 = "POST /api/journal HTTP/1.1\r\nContent-Length: " + std::to_string(body2.size()) + "\r\n\r\n";
  const Case cases[] = {
      {{post_req("/api/journal", body1)}, "same-segment", "body in the same segment as the head"},
      {{head2, body2.substr(0, 5), body2.substr(5)}, "later-segments", "body after the head, in two pieces"},
      {{head2 + body2.substr(0, 9), body2.substr(9)}, "later-segments", "body begun with the head, ended later"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Socket s(b.port());
    set_nodelay(s);
    for (const auto& piece : c.pieces) {
      ASSERT_TRUE(s.send(piece));
      std::this_thread::sleep_for(40ms);
    }
    HttpResponse r = parse_response(s.read_all());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"ok":true,"result":{}})");
    EXPECT_EQ(last_detail(b.port()), c.detail);
  }
}

TEST(HttpPipeline, HeaderNamesIgnoreCaseAndValuesLoseLeadingBlanks) {
  Bridge b(with_env({{"CORVALINK_TOKEN", "secret"}}));
  struct Case {
    std::string headers;
    int status;
    const char* why;
  };
  const Case cases[] = {
      {"X-Corvalink-Token:   secret\r\n", 200, "three spaces before the value"},
      {"x-corvalink-token:\t secret\r\n", 200, "tab and space before the value"},
      {"X-CORVALINK-TOKEN: secret\r\n", 200, "upper-case name"},
      {"x-CorvaLink-tOKEN:secret\r\n", 200, "mixed case, no blank"},
      {"X-Corvalink-Token: secret \r\n", 200, "trailing blanks are no part of a token"},
      {"X-Corvalink-Token : secret\r\n", 400, "a blank before the colon: the name is not trimmed, the head refused"},
      {"X-Corvalink-Token: wrong\r\nx-corvalink-token: secret\r\n", 400, "a repeated token header is refused"},
      {"X-Corvalink-Token: secret\r\nx-corvalink-token: wrong\r\n", 400, "whichever copy is right"},
      {"this line has no colon\r\nX-Corvalink-Token: secret\r\n", 200, "a line without a colon is skipped"},
      {"ORIGIN: https://evil.example.com\r\nX-Corvalink-Token: secret\r\n", 403, "upper-case Origin is still checked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    HttpResponse r = http_raw(b.port(), get_req("/api/journal", c.headers));
    EXPECT_EQ(r.status, c.status) << r.raw;
  }

  // Content-Length under any spelling decides how much body is read.
  for (const char* name : {"Content-Length", "content-length", "CONTENT-LENGTH", "cOnTeNt-LeNgTh"}) {
    SCOPED_TRACE(name);
    const std::string body = std::string(R"({"detail":")") + name + "\"}";
    HttpResponse r = http_raw(b.port(), "POST /api/journal HTTP/1.1\r\n" + std::string(name) + ":  " +
                                            std::to_string(body.size()) + "\r\nX-Corvalink-Token: secret\r\n\r\n" + body);
    EXPECT_EQ(r.status, 200) << r.raw;
    HttpResponse j = http_raw(b.port(), get_req("/api/journal", "X-Corvalink-Token: secret\r\n"));
    Json entries = Json::parse(j.body).at("entries");
    ASSERT_GT(entries.size(), 0u);
    EXPECT_EQ(entries.get_array().back().at("detail").as_string_or(""), name);
  }
}

TEST(HttpPipeline, HeadOfApiRouteMatchesGetWithoutBody) {
  Bridge b;
  http_raw(b.port(), post_req("/api/journal", R"({"detail":"something to list"})"));
  for (const char* target : {"/api/journal", "/api/nothing", "/index.html", "/manifest.json", "/nope.html"}) {
    SCOPED_TRACE(target);
    HttpResponse get = http_raw(b.port(), get_req(target));
    HttpResponse head = http_raw(b.port(), "HEAD " + std::string(target) + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(head.status, get.status);
    EXPECT_EQ(head.reason, get.reason);
    EXPECT_EQ(head.header("content-type"), get.header("content-type"));
    EXPECT_EQ(head.header("content-length"), std::to_string(get.body.size()));
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.raw.size(), head.raw.find("\r\n\r\n") + 4) << "no byte may follow the head";
  }
}

TEST(HttpPipeline, PreflightAnswersByOriginOnly) {
  Bridge b(with_env({{"CORVALINK_TOKEN", "secret"}}));
  // Byte-exact: status line, the fixed headers, then exactly the three CORS headers.
  HttpResponse ok = http_raw(b.port(), "OPTIONS /api/transport HTTP/1.1\r\nOrigin: http://192.168.1.20:8899\r\n\r\n");
  EXPECT_EQ(ok.raw,
            "HTTP/1.1 204 No Content\r\n"
            "Content-Type: text/plain\r\n"
            "Content-Length: 0\r\n"
            "Cache-Control: no-store\r\n"
            "Connection: close\r\n"
            "Access-Control-Allow-Origin: http://192.168.1.20:8899\r\n"
            "Access-Control-Allow-Headers: Content-Type, X-Corvalink-Token, X-Corvalink-Client, "
            "X-Tessarune-Token, X-Tessarune-Client, X-Corvalink-Secret\r\n"
            "Access-Control-Allow-Methods: GET, POST, HEAD, OPTIONS\r\n"
            "\r\n");

  struct Case {
    std::string origin_line;
    int status;
    std::string body;
    std::size_t cors_headers;
    const char* why;
  };
  const Case cases[] = {
      {"Origin: https://evil.example.com\r\n", 403, "Origin not allowed", 0, "public host"},
      {"Origin: null\r\n", 403, "Origin not allowed", 0, "opaque origin"},
      {"", 204, "", 0, "no origin at all: allowed, nothing to echo"},
      {"Origin: http://localhost:8080\r\n", 204, "", 3, "allowed origin, no token needed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    for (const char* path : {"/api/transport", "/index.html", "/anything"}) {
      SCOPED_TRACE(path);
      HttpResponse r = http_raw(b.port(), "OPTIONS " + std::string(path) + " HTTP/1.1\r\n" + c.origin_line + "\r\n");
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.reason, c.status == 204 ? "No Content" : "Forbidden");
      EXPECT_EQ(r.header("content-type"), "text/plain");
      EXPECT_EQ(r.body, c.body);
      EXPECT_EQ(access_control_header_count(r), c.cors_headers);
    }
  }
}

TEST(HttpPipeline, UnknownApiPathsAndMethods) {
  Bridge b;
  struct Case {
    std::string request;
    int status;
    std::string reason;
    std::string body;
    const char* why;
  };
  const Case cases[] = {
      {get_req("/api/transport"), 404, "Not Found", "Not Found", "route family not built yet"},
      {get_req("/api/journal/"), 404, "Not Found", "Not Found", "paths compare exactly"},
      {get_req("/api/JOURNAL"), 404, "Not Found", "Not Found", "paths are case-sensitive"},
      {get_req("/api/"), 404, "Not Found", "Not Found", "bare API prefix"},
      {post_req("/api/nothing", R"({"action":"play"})"), 404, "Not Found", "Not Found", "POST to a missing route"},
      {get_req("/api/journal?x=1&token=zz"), 200, "OK", R"({"entries":[],"ok":true})", "the query is split off"},
      {"PUT /api/journal HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", 405, "Method Not Allowed", "Method Not Allowed",
       "PUT"},
      {"DELETE /index.html HTTP/1.1\r\n\r\n", 405, "Method Not Allowed", "Method Not Allowed", "DELETE"},
      {"PATCH /api/journal HTTP/1.1\r\n\r\n", 405, "Method Not Allowed", "Method Not Allowed", "PATCH"},
      {"get /api/journal HTTP/1.1\r\n\r\n", 405, "Method Not Allowed", "Method Not Allowed",
       "the method is case-sensitive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    HttpResponse r = http_raw(b.port(), c.request);
    EXPECT_EQ(r.status, c.status) << r.raw;
    EXPECT_EQ(r.reason, c.reason);
    EXPECT_EQ(r.body, c.body);
    if (c.status != 200) {
      EXPECT_EQ(r.header("content-type"), "text/plain");
    }
  }
  // The 405 carries the CORS headers of an allowed origin.
  HttpResponse put = http_raw(b.port(), "PUT /x HTTP/1.1\r\nOrigin: http://localhost\r\n\r\n");
  EXPECT_EQ(put.status, 405);
  EXPECT_EQ(put.header("access-control-allow-origin"), "http://localhost");
}

// Byte-exact head of a plain answer: the lines, their order, nothing else.
TEST(HttpPipeline, ResponseHeadIsExact) {
  Bridge b;
  EXPECT_EQ(http_raw(b.port(), get_req("/api/nothing")).raw,
            "HTTP/1.1 404 Not Found\r\n"
            "Content-Type: text/plain\r\n"
            "Content-Length: 9\r\n"
            "Cache-Control: no-store\r\n"
            "Connection: close\r\n"
            "\r\n"
            "Not Found");
  EXPECT_EQ(http_raw(b.port(), get_req("/api/journal")).raw,
            "HTTP/1.1 200 OK\r\n"
            "Content-Type: application/json; charset=utf-8\r\n"
            "Content-Length: 24\r\n"
            "Cache-Control: no-store\r\n"
            "Connection: close\r\n"
            "\r\n"
            R"({"entries":[],"ok":true})");
}

TEST(HttpPipeline, EveryAnswerIsUncachedAndClosesTheConnection) {
  Bridge b;
  const std::string many = "POST /api/journal HTTP/1.1\r\nContent-Length: 4194305\r\n\r\n";
  const char* requests[] = {
      "GET / HTTP/1.1\r\n\r\n",
      "GET /missing.html HTTP/1.1\r\n\r\n",
      "GET /manifest.json HTTP/1.1\r\n\r\n",
      "GET /icon.svg HTTP/1.1\r\n\r\n",
      "GET /api/journal HTTP/1.1\r\nOrigin: http://localhost\r\n\r\n",
      "GET /api/journal HTTP/1.1\r\nOrigin: https://evil.example.com\r\n\r\n",
      "POST /api/journal HTTP/1.1\r\n\r\n",
      "POST /api/journal HTTP/1.1\r\nContent-Length: 1\r\n\r\n[",
      "POST /api/journal HTTP/1.1\r\nContent-Length: x\r\n\r\n",
      many.c_str(),
      "OPTIONS / HTTP/1.1\r\n\r\n",
      "OPTIONS / HTTP/1.1\r\nOrigin: null\r\n\r\n",
      "TRACE / HTTP/1.1\r\n\r\n",
      "HEAD /api/journal HTTP/1.1\r\n\r\n",
  };
  for (const char* req : requests) {
    SCOPED_TRACE(req);
    Socket s(b.port());
    ASSERT_TRUE(s.send(req));
    HttpResponse r = parse_response(s.read_all());
    ASSERT_NE(r.status, 0) << "no answer";
    EXPECT_TRUE(s.closed_without_answer(1s)) << "the server closes after one answer";
    EXPECT_EQ(r.header("cache-control"), "no-store");
    EXPECT_EQ(r.header("connection"), "close");
    EXPECT_TRUE(r.has_header("content-type"));
    if (std::string(req).rfind("HEAD", 0) != 0) {
      EXPECT_EQ(r.header("content-length"), std::to_string(r.body.size()));
    }
  }
}

TEST(HttpPipeline, BodyUpToFourMebibytesIsReadWhole) {
  Bridge b;
  const std::string body = note_of_size(kMaxBody);
  ASSERT_EQ(body.size(), kMaxBody);
  Socket s(b.port());
  ASSERT_TRUE(s.send("POST /api/journal HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n" + body));
  HttpResponse r = parse_response(s.read_all(20s));
  // A body read short would be refused (400 or 408), and cut anywhere it would not parse.
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"ok":true,"result":{}})");
  const std::string detail = last_detail(b.port());
  EXPECT_FALSE(detail.empty());
  EXPECT_EQ(detail.find_first_not_of('x'), std::string::npos) << "the note's detail, as the journal keeps it";
}

TEST(HttpPipeline, BodyOverFourMebibytesIsRefusedBeforeItIsSent) {
  Bridge b;
  // Only the head goes out: the answer has to come without the body.
  Socket s(b.port());
  const std::string origin = "http://localhost:" + std::to_string(b.port());  // the bridge's own page
  ASSERT_TRUE(s.send("POST /api/journal HTTP/1.1\r\nOrigin: " + origin + "\r\nContent-Length: 4194305\r\n\r\n"));
  HttpResponse r = parse_response(s.read_all());
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.reason, "Payload Too Large");
  EXPECT_EQ(r.header("content-type"), kJsonType);
  EXPECT_EQ(r.body, R"({"error":"Payload too large","ok":false})");
  EXPECT_EQ(r.header("access-control-allow-origin"), origin);
  EXPECT_EQ(journal(b.port()).size(), 0u);
}

TEST(HttpPipeline, BodyParsing) {
  Bridge b;
  struct Case {
    std::string request;
    int status;
    std::string body;
    const char* detail;  // expected detail of the newest entry, null when nothing is recorded
    const char* why;
  };
  const std::string refused_json = R"({"error":"Invalid JSON","ok":false})";
  const std::string not_object = R"({"error":"JSON body must be an object","ok":false})";
  const std::string ok = R"({"ok":true,"result":{}})";
  const Case cases[] = {
      {"POST /api/journal HTTP/1.1\r\n\r\n{\"detail\":\"ignored\"}", 200, ok, "",
       "no Content-Length: the bytes after the head are ignored"},
      {"POST /api/journal HTTP/1.1\r\nContent-Length: 16\r\n\r\n{\"detail\":\"cut\"}tail", 200, ok, "cut",
       "a body longer than declared is cut to the length"},
      {post_req("/api/journal", "[1,2]"), 400, not_object, nullptr, "array"},
      {post_req("/api/journal", "\"text\""), 400, not_object, nullptr, "string"},
      {post_req("/api/journal", "null"), 400, not_object, nullptr, "null"},
      {post_req("/api/journal", "{"), 400, refused_json, nullptr, "lone opening brace"},
      {post_req("/api/journal", "{} x"), 400, refused_json, nullptr, "trailing text"},
      {post_req("/api/journal", " "), 400, refused_json, nullptr, "only a blank is not an empty body"},
      {post_req("/api/journal", R"({"detail":"fine"})"), 200, ok, "fine", "object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::size_t before = journal(b.port()).size();
    HttpResponse r = http_raw(b.port(), c.request);
    EXPECT_EQ(r.status, c.status) << r.raw;
    EXPECT_EQ(r.body, c.body);
    if (c.status == 400) {
      EXPECT_EQ(r.reason, "Bad Request");
    }
    EXPECT_EQ(journal(b.port()).size(), before + (c.detail ? 1 : 0));
    if (c.detail) {
      EXPECT_EQ(last_detail(b.port()), c.detail);
    }
  }
}

// Requests whose framing is wrong or unfinished are answered with their own status and never
// acted upon: the play command must not reach Live. The first row shows that it would.
TEST(HttpPipeline, EdgeAnswersOnTheWire) {
  SimProcess sim;
  Bridge b(BridgeOptions{bridge_env_for(sim)});
  const std::string play = R"({"action":"play"})";
  const std::string head_start = "POST /api/transport HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const std::string bad_length = R"({"error":"Invalid Content-Length","ok":false})";
  struct Case {
    std::string request;
    bool half_close;  // the client shuts its sending side once the request is out
    std::string status_line;
    std::string body;  // empty: not checked
    bool plays;
    const char* why;
  };
  const Case cases[] = {
      {post_req("/api/transport", play), false, "HTTP/1.1 200 OK", "", true, "a whole request plays"},
      {head_start + "Content-Length: 100\r\n\r\n" + play, true, "HTTP/1.1 400 Bad Request",
       R"({"error":"Incomplete body","ok":false})", false, "the peer stops after a short body"},
      {head_start + "Content-Length: 17\r\nContent-Length: 16\r\n\r\n" + play, false, "HTTP/1.1 400 Bad Request",
       bad_length, false, "two Content-Length headers that differ"},
      {head_start + "Content-Length: 17, 1\r\n\r\n" + play, false, "HTTP/1.1 400 Bad Request", bad_length, false,
       "a Content-Length list that differs"},
      {head_start + "Content-Length: 4194305\r\n\r\n" + play, false, "HTTP/1.1 413 Payload Too Large",
       R"({"error":"Payload too large","ok":false})", false, "a body over 4 MiB"},
      {head_start + "Transfer-Encoding: chunked\r\n\r\n11\r\n" + play + "\r\n0\r\n\r\n", false,
       "HTTP/1.1 501 Not Implemented", R"({"error":"Transfer-Encoding not supported","ok":false})", false,
       "a chunked body is not taken for an empty one"},
      {head_start + "X-Pad: " + std::string(70000, 'a') + "\r\nContent-Length: 17\r\n\r\n" + play, false,
       "HTTP/1.1 431 Request Header Fields Too Large", R"({"error":"Request header fields too large","ok":false})",
       false, "a head over 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    sim_clear_log(sim);
    Socket s(b.port());
    ASSERT_TRUE(s.send(c.request));
    if (c.half_close) ::shutdown(s.fd(), SHUT_WR);
    HttpResponse r = parse_response(s.read_all());
    EXPECT_EQ(r.raw.substr(0, r.raw.find("\r\n")), c.status_line) << r.raw.substr(0, 300);
    if (!c.body.empty()) {
      EXPECT_EQ(r.body, c.body);
    }
    EXPECT_EQ(sim_count(sim_command_log(sim), "start_playback"), c.plays ? 1 : 0);
  }
}

// Expect: 100-continue gets its interim answer before the body is sent, unless the request is
// refused anyway: then the final answer comes at once and no 100 before it.
TEST(HttpPipeline, ExpectContinue) {
  Bridge b;
  const std::string body = R"({"detail":"after continue"})";
  struct Case {
    std::string head;
    std::string first_line;  // of the first answer, sent before any body byte
    const char* why;
  };
  const Case cases[] = {
      {"POST /api/journal HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n",
       "HTTP/1.1 100 Continue", "a body that will be read"},
      {"POST /api/journal HTTP/1.1\r\nexpect: 100-Continue\r\nContent-Length: 4194305\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large", "too large: refused instead"},
      {"POST /api/journal HTTP/1.1\r\nExpect: 100-continue\r\nOrigin: https://evil.example.com\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n",
       "HTTP/1.1 403 Forbidden", "a foreign origin: refused instead"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Socket s(b.port());
    ASSERT_TRUE(s.send(c.head));
    // Only the first answer is read here: the 100 is a head alone, and the bridge waits for the body.
    std::string first;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (first.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::string more = s.read_all(200ms);
      first += more;
    }
    ASSERT_NE(first.find("\r\n\r\n"), std::string::npos) << "no answer before the body: " << first;
    EXPECT_EQ(first.substr(0, first.find("\r\n")), c.first_line);
    if (c.first_line != "HTTP/1.1 100 Continue") continue;
    EXPECT_EQ(first, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(s.send(body));
    HttpResponse r = parse_response(s.read_all());
    EXPECT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(last_detail(b.port()), "after continue");
  }
  EXPECT_EQ(journal(b.port()).size(), 1u) << "only the continued request was acted upon";
}

TEST(HttpPipeline, InvalidContentLengthIsABadRequest) {
  Bridge b;
  const char* values[] = {"abc", "-1", "99999999999999999999999", "", "12abc", "0x10", "1 2"};
  for (const char* v : values) {
    SCOPED_TRACE(std::string("Content-Length: '") + v + "'");
    HttpResponse r = http_raw(b.port(), "POST /api/journal HTTP/1.1\r\nContent-Length: " + std::string(v) + "\r\n\r\n{}");
    EXPECT_EQ(r.status, 400) << r.raw;
    EXPECT_EQ(r.body, R"({"error":"Invalid Content-Length","ok":false})");
  }
  EXPECT_EQ(journal(b.port()).size(), 0u);
  // A length at the 64-bit limit is a number, just too large.
  HttpResponse r = http_raw(b.port(), "POST /api/journal HTTP/1.1\r\nContent-Length: 18446744073709551615\r\n\r\n");
  EXPECT_EQ(r.status, 413);
}

TEST(HttpPipeline, HeadSizeLimit) {
  Bridge b;
  const std::string start = "GET /api/journal HTTP/1.1\r\nX-Pad: ";
  {
    SCOPED_TRACE("65,536 bytes, terminator last: still a request");
    std::string head = start + std::string(65536 - start.size() - 4, 'a') + "\r\n\r\n";
    ASSERT_EQ(head.size(), 65536u);
    EXPECT_EQ(http_raw(b.port(), head).status, 200);
  }
  {
    SCOPED_TRACE("65,536 bytes without a terminator: 431");
    std::string head = start + std::string(65536 - start.size(), 'a');
    HttpResponse r = http_raw(b.port(), head);
    EXPECT_EQ(r.status, 431) << r.raw.substr(0, 200);
    EXPECT_EQ(r.reason, "Request Header Fields Too Large");
  }
  {
    SCOPED_TRACE("65,537 bytes with the terminator last: 431, however the bytes arrive");
    std::string head = start + std::string(65537 - start.size() - 4, 'a') + "\r\n\r\n";
    EXPECT_EQ(http_raw(b.port(), head).status, 431);
  }
  EXPECT_EQ(http_raw(b.port(), get_req("/api/journal")).status, 200);
}

TEST(HttpPipeline, ClientsLeavingEarlyDoNotHurtTheServer) {
  Bridge b;
  {
    SCOPED_TRACE("peer closes mid-head");
    Socket s(b.port());
    ASSERT_TRUE(s.send("GET /api/journal HTTP/1.1\r\nHost:"));
    s.close();
  }
  {
    SCOPED_TRACE("peer closes after the head, before any body");
    Socket s(b.port());
    ASSERT_TRUE(s.send("POST /api/journal HTTP/1.1\r\nContent-Length: 50\r\n\r\n"));
    s.close();
  }
  // A large answer written to a client that has gone: the writes fail, the process stays.
  ASSERT_EQ(http_raw(b.port(), post_req("/api/journal", note_of_size(2 * 1024 * 1024))).status, 200);
  for (int i = 0; i < 3; ++i) {
    Socket s(b.port());
    ASSERT_TRUE(s.send(get_req("/api/journal")));
    struct linger lg{1, 0};
    setsockopt(s.fd(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    std::this_thread::sleep_for(20ms);
    s.close();
  }
  HttpResponse r = http_raw(b.port(), get_req("/api/nothing"));
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(b.process().running());
}

// Silent clients are not waited for forever: an unfinished head is dropped unanswered, and an
// unfinished body is answered 408 and not acted upon.
TEST(HttpPipeline, StalledClientsAreTimedOut) {
  Bridge b;
  Socket stalled_head(b.port());
  ASSERT_TRUE(stalled_head.send("GET /api/journal HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  Socket stalled_body(b.port());
  ASSERT_TRUE(stalled_body.send("POST /api/journal HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"detail\":\"stalled\"}"));

  EXPECT_TRUE(stalled_head.closed_without_answer(20s));
  HttpResponse r = parse_response(stalled_body.read_all(20s));
  EXPECT_EQ(r.status, 408) << r.raw;
  EXPECT_EQ(r.reason, "Request Timeout");
  EXPECT_EQ(r.body, R"({"error":"Request timeout","ok":false})");
  EXPECT_EQ(journal(b.port()).size(), 0u);
}

// Every way a connection can end gives its slot back: far more than 128 connections in a row.
TEST(HttpPipeline, ConnectionSlotsAreReleasedOnEveryPath) {
  Bridge b(with_env({{"CORVALINK_TOKEN", "secret"}}));
  const std::string tok = "X-Corvalink-Token: secret\r\n";
  const std::string requests[] = {
      get_req("/api/journal", tok),
      get_req("/api/journal"),                                            // 401
      get_req("/api/journal", "Origin: null\r\n"),                        // 403
      get_req("/api/nothing", tok),                                       // 404
      get_req("/index.html"),                                             // static
      get_req("/.hidden"),                                                // static 404
      "OPTIONS / HTTP/1.1\r\n\r\n",                                       // 204
      "PUT / HTTP/1.1\r\n\r\n",                                           // 405
      post_req("/api/journal", "{", tok),                                 // 400
      "POST /api/journal HTTP/1.1\r\n" + tok + "Content-Length: 9999999\r\n\r\n",  // 413
      "POST /api/journal HTTP/1.1\r\n" + tok + "Content-Length: q\r\n\r\n",        // 400
      post_req("/api/journal", "{}", tok),                                // 200
  };
  for (int round = 0; round < 12; ++round) {
    for (const auto& req : requests) {
      SCOPED_TRACE("round " + std::to_string(round) + ": " + req.substr(0, req.find('\r')));
      ASSERT_NE(http_raw(b.port(), req).status, 0) << "no answer";
    }
    Socket gone(b.port());  // leaves mid-head
    gone.send("GET / HTTP/1.1\r\n");
  }
  EXPECT_EQ(http_raw(b.port(), get_req("/api/journal", tok)).status, 200);
}

TEST(HttpPipeline, TheConnectionAfter128IsRefusedWhileTheOthersAreServed) {
  Bridge b;
  const pid_t pid = b.process().pid();
  const int baseline = thread_count(pid);
  ASSERT_GT(baseline, 0);

  // 128 connections that send nothing yet: each holds a connection thread for up to 5 s, so
  // everything below has to happen well within that.
  std::vector<Socket> idle;
  idle.reserve(128);
  for (int i = 0; i < 128; ++i) idle.emplace_back(b.port());
  auto deadline = std::chrono::steady_clock::now() + 3s;
  while (thread_count(pid) < baseline + 128 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_GE(thread_count(pid), baseline + 128) << "the server did not take the 128 connections";

  // The 129th is told so and closed.
  HttpResponse refused = http_raw(b.port(), get_req("/api/journal"), 3s);
  EXPECT_EQ(refused.status, 503) << refused.raw;
  EXPECT_EQ(refused.body, R"({"error":"Too many connections","ok":false})");

  for (int i : {0, 127}) {
    SCOPED_TRACE("held connection " + std::to_string(i));
    ASSERT_TRUE(idle[i].send(get_req("/api/journal")));
    HttpResponse r = parse_response(idle[i].read_all(3s));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"entries":[],"ok":true})");
  }
  idle.clear();

  // Once the held connections are gone, new ones are served again.
  HttpResponse r;
  deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    r = http_raw(b.port(), get_req("/api/journal"), 2s);
    if (r.status != 0) break;
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(r.status, 200);
}

// Once requests have been served, idle connection threads wait in accept; a stop request must end
// those waits as it ends a connection still reading its head, and the bridge exits cleanly.
TEST(HttpPipeline, AStopRequestEndsTheThreadsWaitingInAcceptAndTheBusyOnes) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    Bridge b;
    for (int i = 0; i < 8; ++i) ASSERT_EQ(http_raw(b.port(), get_req("/api/journal")).status, 200);
    Socket unfinished(b.port());
    ASSERT_TRUE(unfinished.send("GET /api/journal HTTP/1.1\r\n"));
    b.process().signal(sig);
    const std::optional<int> status = b.process().wait_exit(10s);
    ASSERT_TRUE(status.has_value()) << "the bridge did not stop";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(unfinished.closed_without_answer(1s));
  }
}

}  // namespace
