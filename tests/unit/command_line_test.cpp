// The Windows command line: the text each argument list turns into, by the rules the child's
// runtime splits it with. The round trip through a real child is in child_windows_test.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace corvalink;

namespace {

TEST(WindowsCommandLine, QuotesOnlyWhatTheSplitWouldChange) {
  const struct {
    std::vector<std::string> argv;
    std::optional<std::string> line;
    const char* why;
  } cases[] = {
      {{"dns-sd", "-P", "Corvalink"}, "dns-sd -P Corvalink", "plain words stay as they are"},
      {{"p", "a b", "tab\there"}, "p \"a b\" \"tab\there\"", "blanks are quoted"},
      {{"p", ""}, "p \"\"", "an empty argument still counts"},
      {{"p", "say \"hi\""}, R"(p "say \"hi\"")", "quotes are escaped"},
      {{"p", R"(C:\dir\file)"}, R"(p C:\dir\file)", "backslashes before no quote are literal"},
      {{"p", R"(C:\dir\)"}, R"(p C:\dir\)", "a trailing backslash needs nothing unquoted"},
      {{"p", R"(C:\my dir\)"}, R"(p "C:\my dir\\")", "doubled before the closing quote"},
      {{"p", R"(a\"b)"}, R"(p "a\\\"b")", "doubled before an escaped quote"},
      {{"p", R"(\\server\share x)"}, R"(p "\\server\share x")", "leading backslashes are literal"},
      {{R"(C:\Program Files\Bonjour\dns-sd.exe)", "x"}, R"("C:\Program Files\Bonjour\dns-sd.exe" x)",
       "the program's name is quoted, with no escapes"},
      {{R"(C:\my dir\)"}, R"("C:\my dir\")", "its backslashes are never doubled"},
      {{""}, "\"\"", "an empty program name"},
      {{}, std::nullopt, "no program"},
      {{"a\"b"}, std::nullopt, "a quote cannot be in the program's name"},
      {{"p", std::string("a\0b", 3)}, std::nullopt, "a NUL would end the line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(windows_command_line(c.argv), c.line);
  }
}

}  // namespace
