// Reads a command's params object the way Live's own scripts do: lenient about number kinds,
// strict about types that can never mean a number, with a clear message naming the param.
#pragma once

#include <string>
#include <string_view>

#include "json/json.h"

namespace corvalink::sim {

class Params {
 public:
  explicit Params(const Json& params) : p_(params) {}

  bool has(std::string_view key) const { return !p_.at(key).is_null(); }
  const Json& raw(std::string_view key) const { return p_.at(key); }
  const Json& all() const { return p_; }

  // An integer, a double (truncated) or a boolean; missing or null gives `def`.
  // Any other type, or a value outside the 32-bit range, throws CommandError.
  int integer(std::string_view key, int def) const;
  // An integer or a double; a non-finite value or another type throws.
  double number(std::string_view key, double def) const;
  // A boolean or an integer (non-zero is true).
  bool flag(std::string_view key, bool def) const;
  std::string text(std::string_view key, const std::string& def) const;

 private:
  const Json& p_;
};

}  // namespace corvalink::sim
