// Integers in GET query strings: a number at the start is taken, what follows it is ignored,
// and text that does not start with one is refused with the parameter's name.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "api/fields.h"

using namespace corvalink;

namespace {

TEST(QueryInt, LeadingNumberOrRefusal) {
  struct Case {
    const char* text;
    int value;  // when accepted
    bool accepted;
  };
  const Case cases[] = {
      {"12", 12, true},          {"-3", -3, true},       {"+7", 7, true},
      {"  4", 4, true},          {"\t5", 5, true},       {"12abc", 12, true},
      {"2147483647", 2147483647, true},                  {"-2147483648", -2147483648, true},
      {"2147483648", 0, false},  {"", 0, false},         {" ", 0, false},
      {"abc", 0, false},         {"+", 0, false},        {"+-1", 0, false},
      {"--1", 0, false},         {"x1", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    Request req;
    req.query_map["track_index"] = c.text;
    if (c.accepted) {
      EXPECT_EQ(query_int(req, "track_index"), c.value);
      continue;
    }
    try {
      query_int(req, "track_index");
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid integer for track_index: ") + c.text);
    }
  }
  Request none;
  EXPECT_EQ(query_int(none, "steps", 64), 64) << "absent: the default";
}

}  // namespace
