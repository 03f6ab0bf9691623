// Files only this user may read (the PIN, the Live secret): a folder and files of the user's own,
// owner-only from their first byte, never reached through a link, and tightened when found looser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalink {

// Why a private folder or file could not be used.
enum class PrivateFault {
  kNone,
  kMissing,        // a folder on the way does not exist
  kReadOnlyFs,     // on a read-only file system
  kNotWritable,    // the system refused to write (permission denied, an immutable folder)
  kFull,           // no space (or quota) left
  kNotAFolder,     // a folder is wanted and something else is there
  kNotRegular,     // a file is wanted and a folder, FIFO or device is there
  kLink,           // a symbolic link (or reparse point) stands where the file should be
  kNotYours,       // the folder or file belongs to another user
  kOther,          // anything else: `system_text` says what
};

struct PrivateError {
  PrivateFault fault = PrivateFault::kNone;
  std::string path;         // the folder or file the fault is about
  std::string system_text;  // the system's own words, for kOther
  explicit operator bool() const { return fault != PrivateFault::kNone; }
};

// Makes `dir` (owner-only) when it is missing; an existing one must be a folder of this user's,
// and is made owner-only. Parents are never made: a missing home stays missing.
PrivateError make_private_dir(const std::string& dir);

struct PrivateRead {
  std::optional<std::string> line;  // the first line, without its line end
  PrivateError error;               // set when a file is there but may not be used
};

// The longest first line taken from a private file (bytes): a secret is a short line, and a
// file with no line end must not be read whole into memory.
inline constexpr std::size_t kPrivateLineMax = 4096;

// The first line of the file at `path`, opened without following a link. The file must be a
// regular file of this user's; it is then made owner-only. A file refused (error set) is neither
// read nor changed. No line and no error: no file there, or a first line longer than
// kPrivateLineMax, either way nothing to use.
PrivateRead read_private_line(const std::string& path);

// Puts `text` at `path` as a new owner-only file: written to a fresh name beside it (created
// exclusively, never through a link) and renamed over `path`, so a link planted at either name
// is replaced, never followed, and no half-written file is ever seen.
PrivateError write_private_file(const std::string& path, std::string_view text);

}  // namespace corvalink
