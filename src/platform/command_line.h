// A Windows child receives its arguments as one line of text, which its runtime splits again
// (CommandLineToArgvW, or the C runtime before main). The line is built here so that the split
// gives back exactly the arguments the bridge meant; plain text, so every system checks the rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvalink {

// `argv` joined by spaces, each element quoted where needed: around one that is empty or holds a
// space, tab or quote, with its quotes escaped and the backslashes before them (or before the
// closing quote) doubled. argv[0] is read by other rules (up to the next quote, no escapes), so
// it is only put in quotes. nullopt when no line can carry `argv`: none at all, a quote in
// argv[0], or a NUL anywhere.
std::optional<std::string> windows_command_line(const std::vector<std::string>& argv);

}  // namespace corvalink
