// Files only this user may read (the PIN): owner-only from their first byte, and tightened when
// found looser, so that a secret is never readable by the machine's other users.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalink {

// Makes `dir` when it is missing, and owner-only either way.
void make_private_dir(const std::string& dir);

// Writes `text` to `path`, created owner-only (an existing file is truncated and tightened).
// False when it could not be written.
bool write_private_file(const std::string& path, std::string_view text);

// The first line of the regular file at `path` (without its newline), with the file and its
// folder `dir` made owner-only on the way. nullopt when there is no regular file to read; a FIFO
// in its place cannot hold the caller.
std::optional<std::string> read_private_first_line(const std::string& dir, const std::string& path);

}  // namespace corvalink
