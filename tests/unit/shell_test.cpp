// run_shell: the exit status decides, a shell killed by a signal is a failure, and the child
// inherits none of the bridge's descriptors beyond the standard three.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/shell.h"

using namespace corvalink;

namespace {

TEST(Shell, ExitStatus) {
  struct Case {
    const char* line;
    int status;
  };
  const Case cases[] = {
      {"true", 0},
      {"exit 3", 3},
      {"no-such-command-here >/dev/null 2>&1", 127},
      {"kill -9 $$", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run_shell(c.line), c.status);
  }
}

TEST(Shell, ChildGetsNoOpenSockets) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // without close-on-exec, like a socket a connection thread holds
  const std::string probe = "test -e /proc/self/fd/" + std::to_string(fds[1]);
  EXPECT_EQ(run_shell(probe), 1) << "descriptor " << fds[1] << " reached the child";
  EXPECT_EQ(run_shell("test -e /proc/self/fd/2"), 0) << "the probe itself works";
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
