// The reply scanner offers a parse exactly when the bytes so far could be one whole value.
#include <gtest/gtest.h>

#include "json/json.h"
#include "live/reply_scanner.h"

using namespace corvalink;

namespace {

// Feeds `chunks` one after another and reports the first prefix at which the buffer parses,
// trying only where the scanner says so; -1 if never.
long first_complete(const std::vector<std::string>& chunks) {
  ReplyScanner scanner;
  std::string buf;
  for (const auto& c : chunks) {
    buf += c;
    if (scanner.feed(buf) != ReplyScanner::State::kTryParse) continue;
    try {
      Json::parse(buf);
      return static_cast<long>(buf.size());
    } catch (const std::runtime_error&) {
    }
  }
  return -1;
}

// The rule being optimised: parse the whole buffer after every chunk.
long first_complete_by_reparsing(const std::vector<std::string>& chunks) {
  std::string buf;
  for (const auto& c : chunks) {
    buf += c;
    try {
      Json::parse(buf);
      return static_cast<long>(buf.size());
    } catch (const std::runtime_error&) {
    }
  }
  return -1;
}

TEST(ReplyScanner, AgreesWithReparsingEveryChunk) {
  struct Case {
    std::vector<std::string> chunks;
    const char* why;
  };
  const Case cases[] = {
      {{R"({"result":1})"}, "one chunk"},
      {{"{\"a\":", "[1,2", "]}", "\n"}, "split inside"},
      {{R"({"a":"}\"]"})"}, "brackets and escaped quotes inside strings"},
      {{R"({"a":"\)", R"("})", R"("})"}, "escape split across chunks"},
      {{R"({"a":1})", "x"}, "garbage after the value never parses"},
      {{R"({"a":1})", "  ", "\r\n"}, "whitespace after the value"},
      {{R"({"a":1} )", "{"}, "a second value after the first never parses"},
      {{R"({"a":tru})", " "}, "an invalid closed value never parses"},
      {{"  ", "[", "]"}, "leading whitespace"},
      {{"\"abc", "\""}, "a top-level string"},
      {{"t", "r", "u", "e"}, "a literal byte by byte"},
      {{"fal", "sx", "e"}, "a bad literal stays bad"},
      {{"-"}, "a lone minus parses as a number"},
      {{"12", "34"}, "a number ends at the first chunk that parses"},
      {{"xyzxyz", "1"}, "garbage at the start"},
      {{"{", "}", "}"}, "a closing byte too many"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(first_complete(c.chunks), first_complete_by_reparsing(c.chunks));
  }
}

TEST(ReplyScanner, OffersAContainerOnlyOnceItCloses) {
  ReplyScanner s;
  std::string buf = "[";
  for (int i = 0; i < 1000; ++i) {
    buf += "1,";
    ASSERT_EQ(s.feed(buf), ReplyScanner::State::kIncomplete);
  }
  buf += "1]";
  EXPECT_EQ(s.feed(buf), ReplyScanner::State::kTryParse);
  buf += " ";
  EXPECT_EQ(s.feed(buf), ReplyScanner::State::kIncomplete) << "offered once, when it closed";
}

}  // namespace
