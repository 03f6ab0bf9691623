// JsonKey: where a name is kept, inside the key or on the heap.
#include "json/json_key.h"

namespace corvalink {

void JsonKey::assign(std::string_view text) {
  release();
  if (text.size() <= kInline) {
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    tag_ = static_cast<unsigned char>(text.size());
    return;
  }
  Heap h{new char[text.size()], text.size()};
  std::memcpy(h.data, text.data(), text.size());
  std::memcpy(bytes_, &h, sizeof h);
  tag_ = kOnHeap;
}

}  // namespace corvalink
