// Cutting requests out of the command stream: requests have no delimiter, so one ends where its
// outermost brace closes, whatever the split into reads and whatever braces sit in strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/server/request_framer.h"

using namespace corvalink;

namespace {

using corvalink::sim::RequestFramer;
using Kind = RequestFramer::Kind;

// Feeds `reads` one at a time and collects every piece, garbage marked with a leading "!".
std::vector<std::string> frame(const std::vector<std::string>& reads) {
  RequestFramer f;
  std::vector<std::string> out;
  for (const std::string& r : reads) {
    f.append(r.data(), r.size());
    for (auto p = f.next(); p.kind != Kind::kNone; p = f.next()) out.push_back((p.kind == Kind::kGarbage ? "!" : "") + p.text);
  }
  return out;
}

TEST(SimFramer, CutsRequestsWhereverTheReadsSplitThem) {
  const std::string req = R"({"params":{"track_index":1},"type":"get_track_info"})";
  struct Case {
    std::vector<std::string> reads;
    std::vector<std::string> pieces;
    const char* why;
  };
  const Case cases[] = {
      {{req}, {req}, "one read"},
      {{req.substr(0, 5), req.substr(5, 20), req.substr(25)}, {req}, "three reads"},
      {{req + req}, {req, req}, "two requests in one read"},
      {{req + "\n", " \t" + req}, {req, req}, "whitespace between requests"},
      {{req.substr(0, req.size() - 1)}, {}, "incomplete: wait for more"},
      {{R"({"type":"x","params":{"name":"a}b{c"}})"}, {R"({"type":"x","params":{"name":"a}b{c"}})"}, "braces in strings"},
      {{R"({"name":"q\"}"})"}, {R"({"name":"q\"}"})"}, "an escaped quote does not end the string"},
      {{R"({"name":"back\\"})"}, {R"({"name":"back\\"})"}, "an escaped backslash does not escape the quote"},
      {{R"({"a":[1,{"b":[]}]})"}, {R"({"a":[1,{"b":[]}]})"}, "nested arrays and objects"},
      {{"[1,2]"}, {"[1,2]"}, "an array is cut too (the dispatcher refuses it)"},
      {{"hello" + req}, {"!hello", req}, "garbage before a request is set aside"},
      {{"garbage"}, {"!garbage"}, "garbage alone"},
      {{"{]"}, {"{]"}, "mismatched closers still end the text (it fails to parse later)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(frame(c.reads), c.pieces);
  }
}

TEST(SimFramer, ByteByByteFeedingGivesTheSameRequest) {
  const std::string req = R"({"params":{"notes":[{"pitch":60}],"name":"x\"}"},"type":"set_clip_notes"})";
  std::vector<std::string> reads;
  for (char c : req) reads.emplace_back(1, c);
  EXPECT_EQ(frame(reads), std::vector<std::string>{req});
}

}  // namespace
