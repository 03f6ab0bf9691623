// Positioned reads over bytes in memory (declared beside FileReader, which it stands in for).
#include <cstring>

#include "platform/file_reader.h"

namespace corvalink {

std::size_t MemorySource::read_at(std::uint64_t offset, void* out, std::size_t n) {
  if (offset >= size_) return 0;
  const std::size_t avail = size_ - static_cast<std::size_t>(offset);
  const std::size_t len = n < avail ? n : avail;
  std::memcpy(out, data_ + offset, len);
  return len;
}

}  // namespace corvalink
