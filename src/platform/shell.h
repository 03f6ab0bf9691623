// Runs one command line through the shell and reports its exit status: the way the bridge drives
// macOS automation (osascript). The caller builds the line; nothing from a request goes into it.
#pragma once

#include <string>

namespace corvalink {

// Runs `/bin/sh -c line` and waits for it. The exit status (0 is success), or -1 when the shell
// could not be started or did not exit normally. Unlike system(), it leaves the bridge's signal
// dispositions alone (a Ctrl-C during the wait still stops the bridge) and hands the child none
// of the bridge's sockets. Windows has no shell for these lines: always -1 there.
int run_shell(const std::string& line);

}  // namespace corvalink
