// Whole files and what identifies them on disk: the static file cache reads a file once and
// afterwards asks only whether the path still leads to the very same, unchanged file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvalink {

// Device and inode name the file; size, modification and change times tell whether it changed
// (the change time also moves on rename, chmod and link, which leave the others alone).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file `path` leads to, links followed; nullopt when there is none.
std::optional<FileIdentity> identify_file(const std::string& path);

struct WholeFile {
  std::string bytes;
  FileIdentity identity;  // of the file the bytes were read from
};

// Reads the regular file at `path`, whose last component must not be a link; nullopt when it
// cannot be opened or read, is no regular file, or changes size while it is read.
std::optional<WholeFile> read_whole_file(const std::string& path);

}  // namespace corvalink
