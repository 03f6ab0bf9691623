// PATH on POSIX systems: ':' between folders, programs are executable regular files.
#include "platform/tool_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace corvalink {

const char kToolPathSeparator = ':';

// What exec uses when PATH is unset.
constexpr const char* kDefaultPath = "/bin:/usr/bin";

std::string path_variable() {
  const char* env = std::getenv("PATH");
  return env ? env : kDefaultPath;
}

bool is_program_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// An empty entry is the current directory, as exec reads it.
std::optional<std::string> tool_in_folder(std::string_view dir, const char* tool) {
  std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
  return candidate.append("/").append(tool);
}

}  // namespace corvalink
