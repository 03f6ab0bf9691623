// PATH on Windows: ';' between folders, quoted entries, programs are .exe files.
#include "platform/tool_path.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace corvalink {

const char kToolPathSeparator = ';';

// Only programs: CreateProcess runs no .bat or .cmd by itself, whatever PATHEXT lists.
constexpr const char* kProgramSuffix = ".exe";

// Read wide, as the variable is stored: getenv would pass it through the ANSI code page.
std::string path_variable() {
  const DWORD n = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (n == 0) return "";
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(L"PATH", value.data(), n);
  value.resize(got < n ? got : 0);  // it grew in between: as good as unset
  return win::narrow(value);
}

// Windows runs whatever file the name leads to; there is no execute bit to check.
bool is_program_file(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win::widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Entries may be quoted (a folder with a space, as cmd accepts it); an empty one is skipped, as
// Windows reads PATH.
std::optional<std::string> tool_in_folder(std::string_view dir, const char* tool) {
  if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"') dir = dir.substr(1, dir.size() - 2);
  if (dir.empty()) return std::nullopt;
  std::string candidate(dir);
  if (candidate.back() != '\\' && candidate.back() != '/') candidate += '\\';
  return candidate.append(tool).append(kProgramSuffix);
}

}  // namespace corvalink
