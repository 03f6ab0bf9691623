// Fuzzes reply framing on the Live link, for any bytes and any split across receives: the
// framer stays inside the buffer on garbage, and a stream of well-formed replies written back to
// back (the elements of the input, when it parses as an array) comes out exactly, one by one.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "json/json.h"
#include "live/reply_framer.h"

using namespace corvalink;

namespace {

// Feeds `text` `chunk` bytes at a time and returns every reply framed, as the link consumes them.
std::vector<std::string> frame(const std::string& text, std::size_t chunk) {
  ReplyFramer framer;
  std::string buf;
  std::vector<std::string> out;
  for (std::size_t off = 0; off < text.size(); off += chunk) {
    buf.append(text, off, chunk);
    while (true) {
      const ReplyFramer::Next next = framer.next(buf);
      if (next.kind != ReplyFramer::Kind::kReply) break;
      if (next.begin >= next.end || next.end > buf.size()) __builtin_trap();
      out.push_back(buf.substr(next.begin, next.end - next.begin));
      buf.erase(0, next.end);
      framer.consume(next.end);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t chunk = 1 + data[0] % 16;  // the first byte picks the segment size
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  frame(text, chunk);

  Json values;
  try {
    values = Json::parse(text);
  } catch (const std::runtime_error&) {
    return 0;
  }
  if (!values.is_array()) return 0;
  // The script writes each reply followed by a newline; an object or array may also be followed
  // straight by the next object or array.
  std::string stream;
  std::vector<std::string> expected;
  const auto& elements = values.get_array();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    expected.push_back(elements[i].dump());
    const bool container = elements[i].is_object() || elements[i].is_array();
    const bool next_container = i + 1 < elements.size() && (elements[i + 1].is_object() || elements[i + 1].is_array());
    stream += expected.back() + (container && next_container && data[0] % 2 ? "" : "\n");
  }
  if (frame(stream, chunk) != expected) __builtin_trap();
  return 0;
}
