// End-to-end checks of the action journal over HTTP: GET/POST /api/journal, member defaults,
// the text length bounds, the 120-entry bound and its order, time stamps, and concurrent writers.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "json/utf8.h"
#include "support/bridge.h"

using namespace corvalink;

namespace {

using namespace testsupport;

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Json entries_of(Bridge& b) {
  HttpResponse r = b.get("/api/journal");
  EXPECT_EQ(r.status, 200);
  Json body = Json::parse(r.body);
  EXPECT_EQ(body.at("ok"), Json(true));
  EXPECT_EQ(body.size(), 2u) << r.body;
  return body.at("entries");
}

HttpResponse post_note(Bridge& b, const std::string& body) {
  return http_raw(b.port(), "POST /api/journal HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body);
}

TEST(Journal, FreshProcessHasNoEntries) {
  Bridge b;
  HttpResponse r = b.get("/api/journal");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.body, R"({"entries":[],"ok":true})");
}

TEST(Journal, PostedMembersAndTheirDefaults) {
  Bridge b;
  struct Case {
    std::string body;
    const char* kind;
    const char* label;
    const char* detail;
    const char* why;
  };
  const Case cases[] = {
      {"", "note", "Note", "", "empty body"},
      {"{}", "note", "Note", "", "empty object"},
      {R"({"label":5})", "note", "Note", "", "a number label takes the default"},
      {R"({"kind":null,"label":true,"detail":["x"]})", "note", "Note", "", "every wrong type takes the default"},
      {R"({"kind":"save","label":"Saved","detail":"by hand"})", "save", "Saved", "by hand", "all three given"},
      {R"({"detail":"only detail","extra":1})", "note", "Note", "only detail", "unknown members are ignored"},
      {R"({"label":"Set Live sauvegard\u00e9 \u2318S","detail":"\"q\" \\ \n"})", "note",
       "Set Live sauvegard\xC3\xA9 \xE2\x8C\x98S", "\"q\" \\ \n", "escapes and non-ASCII text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const double before = now_seconds();
    HttpResponse r = post_note(b, c.body);
    const double after = now_seconds();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"ok":true,"result":{}})");

    Json entries = entries_of(b);
    ASSERT_GT(entries.size(), 0u);
    const Json& e = entries.get_array().back();
    EXPECT_EQ(e.size(), 4u) << "exactly ts, kind, label and detail: " << e.dump();
    EXPECT_EQ(e.at("kind"), Json(c.kind));
    EXPECT_EQ(e.at("label"), Json(c.label));
    EXPECT_EQ(e.at("detail"), Json(c.detail));
    ASSERT_TRUE(e.at("ts").is_number() || e.at("ts").is_int()) << e.dump();
    // Wall-clock seconds, taken while the request was handled (a second of slack for rounding).
    EXPECT_GE(e.at("ts").as_number(), before - 1.0);
    EXPECT_LE(e.at("ts").as_number(), after + 1.0);
  }
  EXPECT_EQ(entries_of(b).size(), std::size(cases));
}

// Notes come from any client past access control: their texts are cut to a bounded number of
// characters, never inside one, and always served as valid UTF-8.
TEST(Journal, LongTextsAreCutAtCharacterBoundaries) {
  Bridge b;
  const std::string e = "\xC3\xA9";             // two bytes
  const std::string face = "\xF0\x9F\x98\x80";  // four bytes
  auto repeat = [](const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
  };
  const struct {
    const char* member;
    std::string sent;
    std::string kept;
    const char* why;
  } cases[] = {
      {"kind", repeat(e, 65), repeat(e, 64), "kind: 64 characters, 128 bytes"},
      {"label", std::string(199, 'a') + e + "zz", std::string(199, 'a') + e, "label: the 200th character is kept whole"},
      {"detail", std::string(1999, 'x') + face + "tail", std::string(1999, 'x') + face,
       "detail: 2000 characters, the last one four bytes"},
      {"detail", repeat("\xFF", 65536), repeat("\xEF\xBF\xBD", 2000),
       "a 64 KiB note of bytes that are not UTF-8 keeps 2000 of them, each served as U+FFFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string text = std::string(R"({")") + c.member + R"(":")" + c.sent + R"("})";
    ASSERT_EQ(post_note(b, text).status, 200);
    HttpResponse r = b.get("/api/journal");
    EXPECT_TRUE(utf8_valid(r.body));
    Json entries = Json::parse(r.body).at("entries");
    ASSERT_GT(entries.size(), 0u);
    EXPECT_EQ(entries.get_array().back().at(c.member).as_string(), c.kept);
  }
}

TEST(Journal, KeepsTheLatest120OldestFirst) {
  Bridge b;
  for (int i = 1; i <= 121; ++i) {
    ASSERT_EQ(post_note(b, R"({"detail":")" + std::to_string(i) + "\"}").status, 200) << "post " << i;
  }
  Json entries = entries_of(b);
  ASSERT_EQ(entries.size(), 120u);
  double previous_ts = 0;
  for (std::size_t k = 0; k < 120; ++k) {
    const Json& e = entries.get_array()[k];
    ASSERT_EQ(e.at("detail"), Json(std::to_string(k + 2))) << "position " << k;
    EXPECT_GE(e.at("ts").as_number(), previous_ts) << "position " << k;
    previous_ts = e.at("ts").as_number();
  }
}

TEST(Journal, HeadAnswersLikeGet) {
  Bridge b;
  post_note(b, R"({"detail":"x"})");
  HttpResponse get = b.get("/api/journal");
  HttpResponse head = http_raw(b.port(), "HEAD /api/journal HTTP/1.1\r\n\r\n");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), std::to_string(get.body.size()));
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(entries_of(b).size(), 1u) << "HEAD records nothing";
}

TEST(Journal, ConcurrentWritersLoseNothing) {
  Bridge b;
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::thread> writers;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string body = R"({"detail":")" + std::to_string(t) + "-" + std::to_string(i) + "\"}";
        if (post_note(b, body).status != 200) ++failures[t];
      }
    });
  }
  for (auto& w : writers) w.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "writer " << t;

  Json entries = entries_of(b);
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kThreads * kEach));
  std::set<std::string> seen;
  std::vector<int> last_seen(kThreads, -1);
  for (const Json& e : entries.get_array()) {
    const std::string d = e.at("detail").as_string_or("");
    seen.insert(d);
    // Each writer's notes appear in the order it sent them.
    const int t = std::stoi(d.substr(0, d.find('-')));
    const int i = std::stoi(d.substr(d.find('-') + 1));
    EXPECT_GT(i, last_seen[t]) << d;
    last_seen[t] = i;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
