// Json: the one value type for API bodies, Live commands and replies, push messages and tables.
// Seven kinds (index() is the kind number callers test), sorted object keys, a strict
// recursive-descent parser and a compact writer.
//
// The kinds share one tagged union rather than a std::variant: moving and destroying a scalar,
// which is most of a parsed document, is then a few inline instructions instead of a call
// through the variant's table.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_object.h"

namespace corvalink {

using JsonArray = std::vector<Json>;

class Json {
 public:
  // Kind numbers; the kinds from kString on own storage.
  enum Kind : std::size_t { kNull = 0, kBool = 1, kInt = 2, kNumber = 3, kString = 4, kArray = 5, kObject = 6 };

  // Deepest nesting the parser accepts: the outermost value has depth 0.
  static constexpr int kMaxDepth = 64;

  Json() noexcept {}
  Json(std::nullptr_t) noexcept {}
  Json(bool b) noexcept : kind_(kBool) { u_.b = b; }
  Json(int i) noexcept : Json(static_cast<std::int64_t>(i), kInt) {}
  Json(long i) noexcept : Json(static_cast<std::int64_t>(i), kInt) {}
  Json(long long i) noexcept : Json(static_cast<std::int64_t>(i), kInt) {}
  Json(unsigned i) noexcept : Json(static_cast<std::int64_t>(i), kInt) {}
  Json(unsigned long i) noexcept : Json(static_cast<std::int64_t>(i), kInt) {}
  Json(unsigned long long i) noexcept : Json(static_cast<std::int64_t>(i), kInt) {}
  Json(double d) noexcept : kind_(kNumber) { u_.d = d; }
  Json(const char* s) : Json(std::string(s)) {}
  Json(std::string s) noexcept : kind_(kString) { new (&u_.s) std::string(std::move(s)); }
  Json(std::string_view s) : Json(std::string(s)) {}
  Json(JsonArray a) noexcept : kind_(kArray) { new (&u_.a) JsonArray(std::move(a)); }
  Json(JsonObject o) noexcept : kind_(kObject) { new (&u_.o) JsonObject(std::move(o)); }

  Json(const Json& other);
  Json(Json&& other) noexcept : kind_(other.kind_) {
    if (kind_ < kString) {
      copy_scalar(other);
      return;
    }
    move_owned(other);
  }
  // Both assignments build the new value before the old one goes: the source may be a part of
  // this value (j = j.at("k")).
  Json& operator=(const Json& other) { return *this = Json(other); }
  Json& operator=(Json&& other) noexcept {
    if (this == &other) return *this;
    if (kind_ < kString && other.kind_ < kString) {
      kind_ = other.kind_;
      copy_scalar(other);
      return *this;
    }
    Json taken(std::move(other));
    reset();
    kind_ = taken.kind_;
    if (kind_ < kString) {
      copy_scalar(taken);
    } else {
      move_owned(taken);
    }
    return *this;
  }
  ~Json() {
    if (kind_ >= kString) destroy_owned();
  }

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

  std::size_t index() const { return kind_; }
  bool is_null() const { return kind_ == kNull; }
  bool is_bool() const { return kind_ == kBool; }
  bool is_int() const { return kind_ == kInt; }
  bool is_number() const { return kind_ == kNumber; }
  bool is_string() const { return kind_ == kString; }
  bool is_array() const { return kind_ == kArray; }
  bool is_object() const { return kind_ == kObject; }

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

  // Direct access; callers test the kind first. The wrong kind throws std::logic_error.
  bool get_bool() const { return expect(kBool).u_.b; }
  std::int64_t get_int() const { return expect(kInt).u_.i; }
  double get_number() const { return expect(kNumber).u_.d; }
  const JsonArray& get_array() const { return expect(kArray).u_.a; }
  JsonArray& get_array() { return const_cast<JsonArray&>(expect(kArray).u_.a); }
  const JsonObject& get_object() const { return expect(kObject).u_.o; }
  JsonObject& get_object() { return const_cast<JsonObject&>(expect(kObject).u_.o); }

  // Array or object element count; 0 for scalars.
  std::size_t size() const;

  friend bool operator==(const Json& a, const Json& b);

 private:
  friend class JsonParser;  // builds values in place

  Json(std::int64_t i, Kind) noexcept : kind_(kInt) { u_.i = i; }

  const Json& expect(Kind kind) const {
    if (kind_ != kind) wrong_kind(kind);
    return *this;
  }
  [[noreturn]] void wrong_kind(Kind wanted) const;

  // A scalar's bytes, whichever scalar it is (none are wider than an int64).
  void copy_scalar(const Json& other) noexcept { std::memcpy(static_cast<void*>(&u_), &other.u_, sizeof(std::int64_t)); }
  // Leaves null behind.
  void reset() noexcept {
    if (kind_ >= kString) destroy_owned();
    kind_ = kNull;
  }
  // The storage of `other` (a kind from kString on, the same as kind_) moved into this value's
  // unused union.
  void move_owned(Json& other) noexcept;
  void destroy_owned() noexcept;

  // For the parser: the value becomes an empty string, array or object, or a scalar.
  std::string& become_string() noexcept {
    reset();
    kind_ = kString;
    return *new (&u_.s) std::string();
  }
  void become(bool b) noexcept { reset(), kind_ = kBool, u_.b = b; }
  void become(std::int64_t i) noexcept { reset(), kind_ = kInt, u_.i = i; }
  void become(double d) noexcept { reset(), kind_ = kNumber, u_.d = d; }

  union Storage {
    Storage() noexcept {}
    ~Storage() {}
    bool b;
    std::int64_t i;
    double d;
    std::string s;
    JsonArray a;
    JsonObject o;
  };

  Kind kind_ = kNull;
  Storage u_;
};

// JsonObject members that need Json complete.
inline std::size_t JsonObject::size() const { return members_.size(); }
inline bool JsonObject::empty() const { return members_.empty(); }
inline std::size_t JsonObject::count(std::string_view key) const { return find(key) == end() ? 0 : 1; }
inline bool JsonObject::contains(std::string_view key) const { return find(key) != end(); }
inline bool operator==(const JsonObject& a, const JsonObject& b) { return a.members_ == b.members_; }

}  // namespace corvalink
