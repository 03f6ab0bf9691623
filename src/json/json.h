// Json: the one value type for API bodies, Live commands and replies, push messages and tables.
// Seven alternatives (index() is the alternative number callers test), sorted object keys,
// a strict recursive-descent parser and a compact writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json_object.h"

namespace corvalink {

using JsonArray = std::vector<Json>;

class Json {
 public:
  // Alternative numbers, in declaration order of the variant below.
  enum Kind : std::size_t { kNull = 0, kBool = 1, kInt = 2, kNumber = 3, kString = 4, kArray = 5, kObject = 6 };

  // Deepest nesting the parser accepts: the outermost value has depth 0.
  static constexpr int kMaxDepth = 64;

  Json() = default;
  Json(std::nullptr_t) {}
  Json(bool b) : v_(b) {}
  Json(int i) : v_(static_cast<std::int64_t>(i)) {}
  Json(long i) : v_(static_cast<std::int64_t>(i)) {}
  Json(long long i) : v_(static_cast<std::int64_t>(i)) {}
  Json(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
  Json(unsigned long i) : v_(static_cast<std::int64_t>(i)) {}
  Json(unsigned long long i) : v_(static_cast<std::int64_t>(i)) {}
  Json(double d) : v_(d) {}
  Json(const char* s) : v_(std::string(s)) {}
  Json(std::string s) : v_(std::move(s)) {}
  Json(std::string_view s) : v_(std::string(s)) {}
  Json(JsonArray a) : v_(std::move(a)) {}
  Json(JsonObject o) : v_(std::move(o)) {}

  static Json object() { return Json(JsonObject{}); }
  static Json array() { return Json(JsonArray{}); }

  // Parses a whole text; throws std::runtime_error with one of the documented messages. A number
  // literal too large for a double (1e999) is kept as ±infinity, which the writer prints as 0.
  static Json parse(std::string_view text);

  // Appends the compact text (no whitespace, keys in byte order) to `out`. The text is always
  // valid UTF-8: a string's ill-formed byte sequences are written as U+FFFD.
  void dump_to(std::string& out) const;
  std::string dump() const {
    std::string s;
    dump_to(s);
    return s;
  }

  std::size_t index() const { return v_.index(); }
  bool is_null() const { return v_.index() == kNull; }
  bool is_bool() const { return v_.index() == kBool; }
  bool is_int() const { return v_.index() == kInt; }
  bool is_number() const { return v_.index() == kNumber; }
  bool is_string() const { return v_.index() == kString; }
  bool is_array() const { return v_.index() == kArray; }
  bool is_object() const { return v_.index() == kObject; }

  // Member lookup that never inserts: a shared null for non-objects and missing keys.
  const Json& at(std::string_view key) const;
  // Turns a non-object into an empty object first, then inserts a null member if missing.
  Json& operator[](std::string_view key);
  // Turns a non-array into an empty array first, then appends.
  void push_back(Json value);

  const std::string& as_string() const;
  std::string as_string_or(const std::string& def) const;

  // Lenient readers used by the routes: an integer takes a bool as 0/1 and a double truncated
  // toward zero; a number takes an integer converted; a flag takes a bool or a non-zero integer.
  std::int64_t as_int(std::int64_t def = 0) const;
  double as_number(double def = 0.0) const;
  bool as_bool(bool def = false) const;

  // Direct access; callers test the alternative first.
  bool get_bool() const { return std::get<bool>(v_); }
  std::int64_t get_int() const { return std::get<std::int64_t>(v_); }
  double get_number() const { return std::get<double>(v_); }
  const JsonArray& get_array() const { return std::get<JsonArray>(v_); }
  JsonArray& get_array() { return std::get<JsonArray>(v_); }
  const JsonObject& get_object() const { return std::get<JsonObject>(v_); }
  JsonObject& get_object() { return std::get<JsonObject>(v_); }

  // Array or object element count; 0 for scalars.
  std::size_t size() const;

  friend bool operator==(const Json& a, const Json& b) { return a.v_ == b.v_; }

 private:
  friend class JsonParser;  // builds values in place

  std::variant<std::monostate, bool, std::int64_t, double, std::string, JsonArray, JsonObject> v_;
};

// JsonObject members that need Json complete.
inline std::size_t JsonObject::size() const { return members_.size(); }
inline bool JsonObject::empty() const { return members_.empty(); }
inline std::size_t JsonObject::count(std::string_view key) const { return find(key) == end() ? 0 : 1; }
inline bool JsonObject::contains(std::string_view key) const { return find(key) != end(); }
inline bool operator==(const JsonObject& a, const JsonObject& b) { return a.members_ == b.members_; }

}  // namespace corvalink
