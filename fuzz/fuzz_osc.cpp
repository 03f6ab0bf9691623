// Fuzzes the simulator's OSC decoder with arbitrary datagrams, as the smooth device's port could
// receive them. The decoder is strict, so every message it accepts has exactly one encoding:
// the bridge's encoder must give back the very bytes that were decoded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/json.h"
#include "live/osc.h"
#include "sim/server/osc.h"

using namespace corvalink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = sim::decode_osc(data, size);
  if (!message) return 0;
  if (message->address.size() < 2 || message->address[0] != '/') __builtin_trap();
  JsonArray args;
  for (const sim::OscArg& a : message->args) args.push_back(a.json());
  const std::string again = encode_osc(std::string_view(message->address).substr(1), args);
  if (again.size() != size || std::memcmp(again.data(), data, size) != 0) __builtin_trap();
  return 0;
}
