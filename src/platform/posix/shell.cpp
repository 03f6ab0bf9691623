// The shell as a child process (platform/child.h), waited for.
#include "platform/shell.h"

#include "platform/child.h"

namespace corvalink {

namespace {

constexpr const char* kShell = "/bin/sh";

}  // namespace

int run_shell(const std::string& line) { return wait_child(start_child({{kShell, "-c", line}, kShell})); }

}  // namespace corvalink
