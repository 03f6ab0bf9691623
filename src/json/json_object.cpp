// JsonObject: lookups by binary search over the sorted members; inserts and erases keep the order.
#include <algorithm>

#include "json/json.h"

namespace corvalink {

namespace {

using Members = JsonObject::Members;

bool key_less(const JsonObject::value_type& m, std::string_view key) { return std::string_view(m.first) < key; }

bool strictly_sorted(const Members& members) {
  for (std::size_t i = 1; i < members.size(); ++i) {
    if (!(std::string_view(members[i - 1].first) < std::string_view(members[i].first))) return false;
  }
  return true;
}

// Sorts by key, keeping the parse order of equal keys, then keeps one member per key: the last
// of each run when `keep_last`, else the first.
void sort_unique(Members& members, bool keep_last) {
  if (strictly_sorted(members)) return;
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return std::string_view(a.first) < std::string_view(b.first); });
  std::size_t w = 0;
  for (std::size_t r = 0; r < members.size(); ++r) {
    if (w > 0 && members[w - 1].first == members[r].first) {
      if (keep_last) members[w - 1].second = std::move(members[r].second);
      continue;
    }
    if (w != r) members[w] = std::move(members[r]);
    ++w;
  }
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(w), members.end());
}

}  // namespace

JsonObject::JsonObject(std::initializer_list<value_type> members) : members_(members) {
  sort_unique(members_, false);
}

JsonObject JsonObject::from_members(Members&& members) {
  JsonObject o;
  o.members_ = std::move(members);
  sort_unique(o.members_, true);
  return o;
}

JsonObject::iterator JsonObject::lower_bound(std::string_view key) {
  return std::lower_bound(members_.begin(), members_.end(), key, key_less);
}

JsonObject::const_iterator JsonObject::lower_bound(std::string_view key) const {
  return std::lower_bound(members_.begin(), members_.end(), key, key_less);
}

JsonObject::iterator JsonObject::find(std::string_view key) {
  auto it = lower_bound(key);
  return it != members_.end() && it->first == key ? it : members_.end();
}

JsonObject::const_iterator JsonObject::find(std::string_view key) const {
  auto it = lower_bound(key);
  return it != members_.end() && it->first == key ? it : members_.end();
}

Json& JsonObject::operator[](std::string_view key) {
  auto it = lower_bound(key);
  if (it != members_.end() && it->first == key) return it->second;
  // The key is copied before the insert moves members: it may point into one of them.
  return members_.insert(it, value_type(JsonKey(key), Json()))->second;
}

std::pair<JsonObject::iterator, bool> JsonObject::emplace(JsonKey key, Json value) {
  auto it = lower_bound(key.view());
  if (it != members_.end() && it->first == key) return {it, false};
  return {members_.insert(it, value_type(std::move(key), std::move(value))), true};
}

std::pair<JsonObject::iterator, bool> JsonObject::insert_or_assign(JsonKey key, Json value) {
  auto it = lower_bound(key.view());
  if (it != members_.end() && it->first == key) {
    it->second = std::move(value);
    return {it, false};
  }
  return {members_.insert(it, value_type(std::move(key), std::move(value))), true};
}

std::size_t JsonObject::erase(std::string_view key) {
  auto it = find(key);
  if (it == members_.end()) return 0;
  members_.erase(it);
  return 1;
}

JsonObject::iterator JsonObject::erase(const_iterator at) { return members_.erase(at); }

}  // namespace corvalink
