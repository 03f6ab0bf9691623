// Unit tests for JsonObject, the sorted member vector behind Json objects: order kept by every
// insert and erase, which of repeated keys survives, failed parses, and the keys themselves
// (inside the key or on the heap).
#include "json/json.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace corvalink;

namespace {

std::vector<std::string> keys_of(const JsonObject& o) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : o) keys.push_back(key.str());
  return keys;
}

}  // namespace

TEST(JsonObject, EditsKeepKeysInByteOrder) {
  JsonObject o;
  o["m"] = 1;
  o["\xC3\xA9"] = 2;
  o["B"] = 3;
  EXPECT_TRUE(o.emplace("a", 4).second);
  EXPECT_FALSE(o.emplace("m", 5).second) << "emplace leaves a present key alone";
  EXPECT_FALSE(o.insert_or_assign("B", 6).second) << "insert_or_assign replaces";
  EXPECT_TRUE(o.insert_or_assign("z", 7).second);
  EXPECT_EQ(keys_of(o), (std::vector<std::string>{"B", "a", "m", "z", "\xC3\xA9"}));
  EXPECT_EQ(Json(o).dump(), "{\"B\":6,\"a\":4,\"m\":1,\"z\":7,\"\xC3\xA9\":2}");

  EXPECT_EQ(o.erase("m"), 1u);
  EXPECT_EQ(o.erase("m"), 0u) << "erasing a missing key changes nothing";
  o.erase(o.find("B"));
  EXPECT_EQ(keys_of(o), (std::vector<std::string>{"a", "z", "\xC3\xA9"}));
  EXPECT_TRUE(o.contains("z"));
  EXPECT_EQ(o.count("B"), 0u);
  EXPECT_EQ(o.find("zz"), o.end());
  EXPECT_EQ(o.size(), 3u);
}

TEST(JsonObject, RepeatedKeys) {
  const struct {
    Json built;
    const char* dump;
    const char* why;
  } cases[] = {
      {JsonObject{{"b", 1}, {"a", 2}, {"b", 3}}, R"({"a":2,"b":1})", "a list keeps the first, as a map would"},
      {Json::parse(R"({"b":1,"a":2,"b":3})"), R"({"a":2,"b":3})", "a parse keeps the last"},
      {Json::parse(R"({"k":1,"k":2,"k":3,"j":0})"), R"({"j":0,"k":3})", "a run of three"},
      {Json::parse(R"({"a":{"x":1,"x":2},"a":{"y":[{"z":1,"z":2}]}})"), R"({"a":{"y":[{"z":2}]}})",
       "nested objects resolve their own repeats"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.built.dump(), c.dump);
  }
}

// A parse of many shuffled members with repeats agrees with a map filled member by member.
TEST(JsonObject, ShuffledMembersWithRepeatsMatchAMap) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::map<std::string, int> expected;
    std::string text = "{";
    const int members = 1 + static_cast<int>(rng() % 300);
    for (int i = 0; i < members; ++i) {
      const std::string key = "k" + std::to_string(rng() % 100);
      expected[key] = i;
      if (i > 0) text += ',';
      text += '"' + key + "\":" + std::to_string(i);
    }
    text += '}';
    JsonObject want;
    for (const auto& [key, value] : expected) want[key] = value;
    SCOPED_TRACE(text);
    EXPECT_EQ(Json::parse(text), Json(want));
  }
}

// A parse that fails deep inside containers must not leave anything for the next parse.
TEST(JsonObject, FailedParseLeavesNothingBehind) {
  for (const char* bad : {R"([1,[2,{"x":3,"y":[4)", R"({"a":{"b":[1,2,{"c":}]}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Json::parse(bad), std::runtime_error);
    EXPECT_EQ(Json::parse(R"([5,{"y":6}])").dump(), R"([5,{"y":6}])");
    EXPECT_EQ(Json::parse(R"({"z":[7]})").dump(), R"({"z":[7]})");
  }
}

// Names at and past the inline size, with escapes and raw bytes: each reads back, keeps its
// place in byte order, survives copies and moves, and a moved-from key is empty.
TEST(JsonKey, NamesOfEverySizeAndTheirOrder) {
  const std::string inline_max(JsonKey::kInline, 'i');
  const std::string first_on_heap(JsonKey::kInline + 1, 'h');
  const struct {
    std::string text;  // the member's name as written, escapes included
    std::string name;  // as read
  } cases[] = {
      {"", ""},
      {"a", "a"},
      {inline_max, inline_max},
      {first_on_heap, first_on_heap},
      {std::string(300, 'x'), std::string(300, 'x')},
      {"tab\\tend", "tab\tend"},
      {"q\\\"" + first_on_heap, "q\"" + first_on_heap},
      {"\\u00e9t\\u00e9", "\xC3\xA9t\xC3\xA9"},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  std::string text = "{";
  std::map<std::string, int> expected;
  int n = 0;
  for (const auto& c : cases) {
    text += (n ? ",\"" : "\"") + c.text + "\":" + std::to_string(n);
    expected[c.name] = n++;
  }
  text += "}";
  const Json parsed = Json::parse(text);
  std::vector<std::string> names;
  for (const auto& [name, value] : expected) names.push_back(name);
  EXPECT_EQ(keys_of(parsed.get_object()), names) << "byte order, bytes above 0x7F last";
  for (const auto& [name, value] : expected) EXPECT_EQ(parsed.at(name).as_int(-1), value) << name;

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    JsonKey key(c.name);
    JsonKey copy = key;
    JsonKey moved = std::move(key);
    EXPECT_EQ(copy, c.name);
    EXPECT_EQ(moved, c.name);
    EXPECT_TRUE(key.empty());
    copy = copy;
    moved = JsonKey(first_on_heap);
    EXPECT_EQ(copy.view(), c.name) << "self-assignment";
    EXPECT_EQ(moved.view(), first_on_heap) << "a key replaced by a longer one";
  }
}
