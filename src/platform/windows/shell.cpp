// No shell on Windows: the lines run_shell is given are osascript calls, which mean nothing here,
// and handing any line to cmd.exe would add a second, different set of quoting rules for nothing.
// Every call fails, so the routes built on it answer with an error instead of claiming success.
#include "platform/shell.h"

namespace corvalink {

int run_shell(const std::string&) { return -1; }

}  // namespace corvalink
