// LAN address choice over a list of interface addresses, in the order the system lists them.
#include <gtest/gtest.h>

#include "platform/lan_ip.h"

using namespace corvalink;


namespace {

TEST(ChooseLanIp, Table) {
  struct Case {
    std::vector<std::string> addresses;
    std::string expected;
    const char* why;
  };
  const Case cases[] = {
      {{"127.0.0.1", "169.254.3.4", "203.0.113.7", "192.168.1.20"}, "192.168.1.20",
       "loopback, link-local and public addresses are skipped"},
      {{"127.0.0.1", "169.254.3.4", "203.0.113.7"}, "127.0.0.1", "nothing qualifies"},
      {{"10.0.0.5", "192.168.1.20"}, "10.0.0.5", "first match wins, no ranking"},
      {{"172.200.1.1"}, "172.200.1.1", "every 172. address counts"},
      {{}, "127.0.0.1", "no interfaces"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(choose_lan_ip(c.addresses), c.expected);
  }
}

}  // namespace
