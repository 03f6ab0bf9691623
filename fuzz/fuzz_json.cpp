// libFuzzer target for the Json parser: any input either fails with std::runtime_error or
// parses to a value whose compact text survives parse-then-dump unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json/json.h"
#include "json_reparse.h"

using namespace corvalink;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The view is not zero-terminated: reads past its end show up under ASan.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Json value;
  try {
    value = Json::parse(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const std::string once = value.dump();
  Json again;
  try {
    again = Json::parse(once);
  } catch (const std::runtime_error&) {
    std::abort();  // the writer produced text the parser refuses
  }
  as_reparsed(value);
  const std::string expected = value.dump();
  if (again.dump() != expected) std::abort();
  // From here on the text is a fixed point.
  if (Json::parse(expected).dump() != expected) std::abort();
  return 0;
}
