// number_overflow_refusal: which client messages hold a literal too large for a double, and how
// the refusal names the member, nested ones included.
#include "api/number_overflow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace corvalink;

namespace {

// Parsing accepts a literal like 1e999, so the refusal has to come from this separate walk over
// the parsed value. It stops at the first overflow and builds the path on the way down: member
// names joined by dots, array positions counted from 0.
TEST(NumberOverflow, NamesTheFirstOverflowedMember) {
  const struct {
    const char* body;
    // nullopt means the message is accepted.
    std::optional<std::string> refusal;
    const char* why;
  } cases[] = {
      {R"({"action":"delete","track_index":1e999})", "Number out of range: track_index", "the fault: read as 0 once"},
      {R"({"track_index":-1e999})", "Number out of range: track_index", "negative overflow"},
      {R"({"sections":[{"bar":1},{"bar":1e999,"name":"x"}]})", "Number out of range: sections[1].bar",
       "nested in an array of objects"},
      {R"({"values":[[0,1],[2,-1e400]]})", "Number out of range: values[1][1]", "arrays in arrays"},
      {R"({"b":1e999,"a":1e999})", "Number out of range: a", "members in key order"},
      {R"({"track_index":2147483648,"value":1.7976931348623157e308,"time":1e-999})", std::nullopt,
       "big integers, the largest double and underflow are numbers like any other"},
      {R"({"track_index":"1e999","name":"1e999"})", std::nullopt, "text is never a number"},
      {"{}", std::nullopt, "nothing to read"},
  };
  // In the case with b and a, both overflow and a is named although b is written first, because
  // members are visited in key order, not text order.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.body);
    EXPECT_EQ(number_overflow_refusal(Json::parse(c.body)), c.refusal);
  }
}

}  // namespace
