// The system's half of finding a program on PATH (mdns_command.cpp walks the list): how the
// list is read and split, what a folder entry names, and what counts as a program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvalink {

extern const char kToolPathSeparator;

// The PATH variable's value, or the system's default where it is unset.
std::string path_variable();
// The file `tool` would be in folder entry `dir`; nullopt for an entry the system skips.
std::optional<std::string> tool_in_folder(std::string_view dir, const char* tool);
// True for a file the system would run.
bool is_program_file(const std::string& path);

}  // namespace corvalink
