// Reading a file at chosen offsets without loading it: the way the bridge looks into sample
// files that may be large. One open descriptor, positioned reads, nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvalink {

// Bytes at positions. A read past the end gives fewer bytes (0 at or beyond it).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `n` bytes at `offset` into `out`; returns how many were read.
  virtual std::size_t read_at(std::uint64_t offset, void* out, std::size_t n) = 0;
};

class FileReader final : public ByteSource {
 public:
  // Regular files only; open() tells whether it worked.
  explicit FileReader(const std::string& path);
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool open() const { return fd_ >= 0; }
  std::size_t read_at(std::uint64_t offset, void* out, std::size_t n) override;

 private:
  int fd_ = -1;
};

// A source over bytes in memory (tests and fuzzing). The bytes must outlive it.
class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}
  std::size_t read_at(std::uint64_t offset, void* out, std::size_t n) override;

 private:
  const unsigned char* data_;
  std::size_t size_;
};

}  // namespace corvalink
