// Typed readers for command params, with the error texts the dispatcher sends back.
#include "sim/commands/params.h"

#include <cmath>
#include <limits>

#include "sim/commands/command_error.h"

namespace corvalink::sim {

namespace {

[[noreturn]] void bad(std::string_view key, const char* kind) {
  throw CommandError("Parameter " + std::string(key) + " must be " + kind);
}

}  // namespace

int Params::integer(std::string_view key, int def) const {
  const Json& v = p_.at(key);
  if (v.is_null()) return def;
  if (v.is_number() && !std::isfinite(v.get_number())) bad(key, "an integer");
  if (v.is_number()) {
    const double d = std::trunc(v.get_number());
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) bad(key, "a 32-bit integer");
    return static_cast<int>(d);
  }
  if (!v.is_int() && !v.is_bool()) bad(key, "an integer");
  const std::int64_t i = v.as_int();
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) bad(key, "a 32-bit integer");
  return static_cast<int>(i);
}

double Params::number(std::string_view key, double def) const {
  const Json& v = p_.at(key);
  if (v.is_null()) return def;
  if (!v.is_int() && !v.is_number()) bad(key, "a number");
  const double d = v.as_number();
  if (!std::isfinite(d)) bad(key, "a finite number");
  return d;
}

bool Params::flag(std::string_view key, bool def) const {
  const Json& v = p_.at(key);
  if (v.is_null()) return def;
  if (!v.is_bool() && !v.is_int()) bad(key, "a boolean");
  return v.as_bool();
}

std::string Params::text(std::string_view key, const std::string& def) const {
  const Json& v = p_.at(key);
  if (v.is_null()) return def;
  if (!v.is_string()) bad(key, "a string");
  return v.as_string();
}

}  // namespace corvalink::sim
