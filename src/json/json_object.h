// JsonObject: a Json object's members as one sorted vector of (key, value) pairs, keys unique and
// in byte order. One allocation per object instead of one tree node per member (and none for
// names of up to JsonKey::kInline bytes); the interface is the part of std::map the code base
// uses, with JsonKey for std::string as the key type. Included by json.h, which defines the inline members.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_key.h"

namespace corvalink {

class Json;

class JsonObject {
 public:
  using value_type = std::pair<JsonKey, Json>;
  using Members = std::vector<value_type>;
  using iterator = Members::iterator;
  using const_iterator = Members::const_iterator;

  JsonObject() = default;
  // Like a map built from a list: of repeated keys the first is kept.
  JsonObject(std::initializer_list<value_type> members);

  // Takes members in any order; sorts them (stably) and of repeated keys keeps the LAST, as a
  // parser reading the members one after the other would.
  static JsonObject from_members(Members&& members);

  iterator begin() { return members_.begin(); }
  iterator end() { return members_.end(); }
  const_iterator begin() const { return members_.begin(); }
  const_iterator end() const { return members_.end(); }
  std::size_t size() const;
  bool empty() const;

  iterator find(std::string_view key);
  const_iterator find(std::string_view key) const;
  std::size_t count(std::string_view key) const;
  bool contains(std::string_view key) const;
  // First member whose key is not below `key`.
  iterator lower_bound(std::string_view key);
  const_iterator lower_bound(std::string_view key) const;

  // The member named `key`, inserted as null if missing.
  Json& operator[](std::string_view key);
  // Inserts unless the key is present (then nothing changes); true when inserted.
  std::pair<iterator, bool> emplace(JsonKey key, Json value);
  // Inserts or replaces; true when inserted.
  std::pair<iterator, bool> insert_or_assign(JsonKey key, Json value);
  std::size_t erase(std::string_view key);
  iterator erase(const_iterator at);

  friend bool operator==(const JsonObject& a, const JsonObject& b);

 private:
  Members members_;
};

}  // namespace corvalink
