// One secret line kept in an owner-only file of the bridge's folder (the PIN, the Live secret):
// read when usable, otherwise drawn and stored; kept in memory alone, with the reason in words,
// when the folder or the file may not be used.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/private_file.h"

namespace corvalink {

struct OwnerLine {
  std::string value;     // what this run uses: the stored line, or one drawn for this run alone
  std::string path;      // the file it is kept in; empty without a folder to keep it in
  std::string unstored;  // empty when `value` is in the file; otherwise why it is not
};

// The value a stored first line gives, or nullopt when a new one must be drawn.
using LineUse = std::function<std::optional<std::string>(std::string line)>;
using LineDraw = std::function<std::string()>;

// The line kept in `folder`/`name` (the folder made when missing). A file refused (a link, not a
// regular file, another user's) is neither read nor replaced; one that cannot be stored leaves the
// drawn value in memory. Either way `unstored` says why.
OwnerLine load_or_create_owner_line(const std::optional<std::string>& folder, const std::string& name,
                                    const LineUse& use, const LineDraw& draw);

// A private file's fault in words, naming the folder or file it is about.
std::string describe_private_error(const PrivateError& e);

}  // namespace corvalink
