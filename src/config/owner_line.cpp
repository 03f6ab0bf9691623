// Loading or creating an owner-only line file, and the words for what went wrong.
#include "config/owner_line.h"

#include "config/home_dir.h"

namespace corvalink {

std::string describe_private_error(const PrivateError& e) {
  const std::string& p = e.path;
  switch (e.fault) {
    case PrivateFault::kNone: return "";
    case PrivateFault::kMissing: return p + " does not exist";
    case PrivateFault::kReadOnlyFs: return p + " is on a read-only file system";
    case PrivateFault::kNotWritable: return p + " is read-only for this user (permission denied)";
    case PrivateFault::kFull: return "the disk holding " + p + " is full";
    case PrivateFault::kNotAFolder: return p + " is not a folder";
    case PrivateFault::kNotRegular: return p + " is not a regular file";
    case PrivateFault::kLink: return p + " is a symbolic link, which is never followed";
    case PrivateFault::kNotYours: return p + " belongs to another user";
    case PrivateFault::kOther: break;
  }
  return p + ": " + e.system_text;
}

OwnerLine load_or_create_owner_line(const std::optional<std::string>& folder, const std::string& name,
                                    const LineUse& use, const LineDraw& draw) {
  OwnerLine out;
  if (!folder) {
    out.value = draw();
    out.unstored = kNoHomeText;
    return out;
  }
  out.path = *folder + "/" + name;
  PrivateError error = make_private_dir(*folder);
  if (!error) {
    const PrivateRead found = read_private_line(out.path);
    if (found.line) {
      if (std::optional<std::string> stored = use(*found.line)) {
        out.value = std::move(*stored);
        return out;
      }
    }
    error = found.error;
  }
  out.value = draw();
  // A refused file is left as it was found: only a missing or unusable one is replaced.
  if (!error) error = write_private_file(out.path, out.value + "\n");
  out.unstored = describe_private_error(error);
  return out;
}

}  // namespace corvalink
