// The quoting that the Microsoft C runtime and CommandLineToArgvW both undo. A doubled quote inside
// quotes, which the two read differently, is never produced.
#include "platform/command_line.h"

#include <string_view>

namespace corvalink {

namespace {

void append_argument(std::string& line, std::string_view arg) {
  // \n and \v split nothing, but some older runtimes took them for blanks.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    line += arg;
    return;
  }
  line += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are escapes only where a quote follows them; elsewhere they are kept as they are.
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    line += c;
    backslashes = 0;
  }
  line.append(2 * backslashes, '\\');  // the closing quote follows them
  line += '"';
}

}  // namespace

std::optional<std::string> windows_command_line(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  for (const std::string& arg : argv) {
    if (arg.find('\0') != std::string::npos) return std::nullopt;  // the line would end there
  }
  const std::string& program = argv[0];
  if (program.find('"') != std::string::npos) return std::nullopt;
  std::string line;
  if (program.empty() || program.find_first_of(" \t") != std::string::npos) {
    line.append("\"").append(program).append("\"");
  } else {
    line = program;
  }
  for (std::size_t i = 1; i < argv.size(); ++i) {
    line += ' ';
    append_argument(line, argv[i]);
  }
  return line;
}

}  // namespace corvalink
