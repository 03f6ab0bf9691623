// The reply framer cuts back-to-back replies out of the stream, however it is split, and tells a
// stream that can never frame another reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/reply_framer.h"

using namespace corvalink;

namespace {

// Feeds `chunks` one after another, consuming each reply as the link does; the replies framed,
// with "!broken" appended once the framer gives up.
std::vector<std::string> frame(const std::vector<std::string>& chunks) {
  ReplyFramer framer;
  std::string buf;
  std::vector<std::string> out;
  for (const std::string& chunk : chunks) {
    buf += chunk;
    while (true) {
      const ReplyFramer::Next next = framer.next(buf);
      if (next.kind == ReplyFramer::Kind::kNone) break;
      if (next.kind == ReplyFramer::Kind::kBroken) {
        out.push_back("!broken");
        return out;
      }
      out.push_back(buf.substr(next.begin, next.end - next.begin));
      buf.erase(0, next.end);
      framer.consume(next.end);
    }
  }
  return out;
}

TEST(ReplyFramer, CutsRepliesHoweverTheyArrive) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> replies;
    const char* why;
  };
  const Case cases[] = {
      {{R"({"result":1})"}, {R"({"result":1})"}, "one reply, no newline"},
      {{"{\"a\":", "[1,2", "]}", "\n"}, {R"({"a":[1,2]})"}, "split inside"},
      {{"{\"a\":1}\n{\"b\":2}\n[3]\n"}, {R"({"a":1})", R"({"b":2})", "[3]"}, "three replies in one receive"},
      {{R"({"a":1}{"b":2})"}, {R"({"a":1})", R"({"b":2})"}, "back to back without a newline"},
      {{"{\"a\":1", "}\n{", "\"b\":2}"}, {R"({"a":1})", R"({"b":2})"}, "the boundary split across receives"},
      {{R"({"a":"}\"]{"})"}, {R"({"a":"}\"]{"})"}, "brackets and escaped quotes inside strings"},
      {{R"({"a":"\)", R"("})", R"("})"}, {R"({"a":"\"}"})"}, "an escape split across receives"},
      {{"  \r\n", "[", "]"}, {"[]"}, "leading whitespace is not part of the reply"},
      {{"\"abc", "\"\n"}, {"\"abc\""}, "a bare string"},
      {{"12", "34", " "}, {"1234"}, "a bare number ends at whitespace, not where a prefix parses"},
      {{"true\n{}"}, {"true", "{}"}, "a literal, then an object"},
      {{R"({"result":1})" "x"}, {"!broken"}, "garbage right after a reply"},
      {{R"({"a":1})", "x"}, {R"({"a":1})"}, "garbage in a later receive waits as the next reply's start"},
      {{"{", "}", "}"}, {"{}"}, "a closing byte too many waits as the next reply's start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(frame(c.chunks), c.replies);
  }
}

TEST(ReplyFramer, TellsWhenAReplyHasBegun) {
  ReplyFramer framer;
  std::string buf = "{\"a\":1}\n  ";
  const auto first = framer.next(buf);
  ASSERT_EQ(first.kind, ReplyFramer::Kind::kReply);
  buf.erase(0, first.end);
  framer.consume(first.end);
  EXPECT_EQ(framer.next(buf).kind, ReplyFramer::Kind::kNone);
  EXPECT_FALSE(framer.started()) << "whitespace between replies is no one's reply";
  buf += "{\"b\"";
  EXPECT_EQ(framer.next(buf).kind, ReplyFramer::Kind::kNone);
  EXPECT_TRUE(framer.started());
}

TEST(ReplyFramer, NothingIsFramedBeforeALongReplyCloses) {
  // 1,000 receives of a growing array, scanned piece by piece.
  ReplyFramer framer;
  std::string buf = "[";
  for (int i = 0; i < 1000; ++i) {
    buf += "1,";
    ASSERT_EQ(framer.next(buf).kind, ReplyFramer::Kind::kNone);
  }
  buf += "1]";
  const auto next = framer.next(buf);
  ASSERT_EQ(next.kind, ReplyFramer::Kind::kReply);
  EXPECT_EQ(next.end, buf.size());
}

}  // namespace
