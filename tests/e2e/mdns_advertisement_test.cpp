// The advertisement against fake registration tools put first on PATH: the exact commands,
// restarts after a child dies, a failing or missing tool said once and retried ever more calmly,
// and no child left after the bridge.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <set>

#include "platform/lan_ip.h"
#include "platform/mdns_host.h"
#include "support/bridge.h"
#include "support/fake_tools/fake_mdns.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using Args = std::vector<std::string>;

constexpr const char* kRefresh = "[corvalink-cpp] Bonjour refresh: ";

BridgeOptions mdns_options(const FakeMdnsTools& tools, int port, const std::string& mode = "run") {
  BridgeOptions opts{.env = tools.env(mode), .unset_env = {"CORVALINK_NO_BONJOUR"}};
  opts.env["CORVALINK_PORT"] = std::to_string(port);
  return opts;
}

Args dns_sd_args(int port) {
  return {"dns-sd", "-P", "Corvalink", "_http._tcp", "local", std::to_string(port), mdns_host_name(), get_lan_ip()};
}
Args avahi_service_args(int port) {
  return {"avahi-publish", "-s", "-H", mdns_host_name(), "-d", "local", "Corvalink", "_http._tcp", std::to_string(port)};
}
Args avahi_address_args() { return {"avahi-publish", "-a", "-R", mdns_host_name(), get_lan_ip()}; }

std::multiset<Args> argv_of(const std::vector<FakeToolStart>& starts) {
  std::multiset<Args> out;
  for (const auto& s : starts) out.insert(s.argv);
  return out;
}

int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(MdnsAdvertisement, CommandsAsWritten) {
  struct Case {
    std::vector<std::string> installed;
    bool avahi;
    const char* why;
  };
  const Case cases[] = {
      {{"dns-sd"}, false, "dns-sd: service and host record in one command"},
      {{"avahi-publish"}, true, "only Avahi: the service and the host's address as two commands"},
      {{"dns-sd", "avahi-publish"}, false, "both: dns-sd, and Avahi is left alone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeMdnsTools tools(c.installed);
    Bridge bridge(mdns_options(tools, 0));
    const int port = bridge.port();  // the port the bridge chose is the one advertised
    const std::multiset<Args> expected =
        c.avahi ? std::multiset<Args>{avahi_service_args(port), avahi_address_args()} : std::multiset<Args>{dns_sd_args(port)};
    EXPECT_EQ(argv_of(tools.wait_for_starts(expected.size())), expected);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(tools.starts().size(), expected.size()) << "more registrations than one";
    EXPECT_EQ(count_of(bridge.process().stdout_text(), kRefresh), 0) << "start-up itself prints no refresh line";
  }
}

TEST(MdnsAdvertisement, ChildThatDiesIsStartedAgain) {
  struct Case {
    std::string tool;
    std::string victim;  // argv[1] of the child to kill
    const char* why;
  };
  const Case cases[] = {
      {"dns-sd", "-P", "the dns-sd child"},
      {"avahi-publish", "-s", "Avahi's service child"},
      {"avahi-publish", "-a", "Avahi's address child: without it the host name leads nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeMdnsTools tools({c.tool});
    Bridge bridge(mdns_options(tools, 0));
    const std::size_t per_start = c.tool == "dns-sd" ? 1 : 2;
    auto first = tools.wait_for_starts(per_start);
    ASSERT_EQ(first.size(), per_start);
    auto victim = std::find_if(first.begin(), first.end(), [&](const FakeToolStart& s) { return s.argv[1] == c.victim; });
    ASSERT_NE(victim, first.end());
    ASSERT_EQ(::kill(victim->pid, SIGKILL), 0);

    auto all = tools.wait_for_starts(2 * per_start, 30s);
    ASSERT_EQ(all.size(), 2 * per_start);
    EXPECT_EQ(count_of(bridge.process().stdout_text(), kRefresh), 0) << "the address did not change";
    const std::vector<FakeToolStart> second(all.begin() + static_cast<long>(per_start), all.end());
    EXPECT_EQ(argv_of(second), argv_of(first)) << "the same registration again";
    for (const auto& old : first) EXPECT_TRUE(wait_gone(old.pid)) << "an old child still runs: " << old.argv[1];
  }
}

// The fault: with no tool, or one that stops at once, a refresh line came every five seconds
// forever and buried the bridge's own lines. Now what is missing is said once, a tool that keeps
// stopping once, and each retry at the same address waits twice as long as the one before.
TEST(MdnsAdvertisement, FailingOrMissingToolIsSaidOnceAndRetriedLessAndLessOften) {
  struct Case {
    std::vector<std::string> installed;
    std::string mode;
    const char* notice;
    std::size_t starts;  // by the time of the second retry
    const char* why;
  };
  const Case cases[] = {
      {{"dns-sd"}, "exit", "Bonjour: the registration tool keeps stopping", 3, "a tool that exits at once"},
      {{}, "run", "Bonjour off: neither dns-sd nor avahi-publish is on PATH (Debian: apt-get install avahi-utils", 0,
       "no tool on PATH at all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeMdnsTools tools(c.installed);
    Bridge bridge(mdns_options(tools, 0, c.mode));
    ASSERT_TRUE(bridge.process().wait_for_stderr(c.notice, 30s)) << bridge.process().stderr_text();
    // Tries at 0, 5 and 15 s: a fourth would come at 35 s, the old pace at 15 s.
    std::this_thread::sleep_for(c.starts ? 4s : 17s);
    EXPECT_EQ(tools.starts().size(), c.starts);
    EXPECT_EQ(count_of(bridge.process().stderr_text(), c.notice), 1) << bridge.process().stderr_text();
    EXPECT_EQ(count_of(bridge.process().stdout_text(), kRefresh), 0) << "no address changed";
    EXPECT_EQ(bridge.get("/").status, 200) << "the bridge serves on";
  }
}

TEST(MdnsAdvertisement, NoChildOutlivesTheBridge) {
  struct Case {
    std::string tool;
    std::string mode;
    bool restart_first;  // end with a child that the watcher, not start-up, started
    int signal;
    std::optional<int> status;
    const char* why;
  };
  const Case cases[] = {
      {"dns-sd", "run", false, SIGTERM, 0, "orderly stop"},
      {"avahi-publish", "run", false, SIGTERM, 0, "orderly stop with both Avahi children"},
      {"dns-sd", "run", true, SIGTERM, 0, "a child started by the watcher"},
      {"dns-sd", "ignore-term", false, SIGTERM, 0, "a tool that ignores SIGTERM dies with the bridge"},
      {"dns-sd", "run", false, SIGINT, 0, "Ctrl-C"},
      {"avahi-publish", "run", false, SIGKILL, std::nullopt, "a bridge killed outright"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeMdnsTools tools({c.tool});
    Bridge bridge(mdns_options(tools, 0, c.mode));
    const std::size_t per_start = c.tool == "dns-sd" ? 1 : 2;
    ASSERT_EQ(tools.wait_for_starts(per_start).size(), per_start);
    if (c.restart_first) {
      ::kill(tools.starts()[0].pid, SIGKILL);
      ASSERT_EQ(tools.wait_for_starts(2 * per_start).size(), 2 * per_start);
    }
    bridge.process().signal(c.signal);
    auto status = bridge.process().wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << "the bridge did not stop";
    if (c.status) {
      EXPECT_EQ(*status, *c.status);
    }
    for (const auto& s : tools.starts()) EXPECT_TRUE(wait_gone(s.pid)) << "left behind: " << s.argv[0] << " " << s.argv[1];
    EXPECT_TRUE(tools.wait_none_running());
  }
}

TEST(MdnsAdvertisement, BindFailureStopsTheAdvertisementBeforeExiting) {
  FakeMdnsTools tools({"dns-sd"});
  TempDir home;
  Bridge holder;  // keeps its port busy
  ProcessOptions p;
  p.path = bin_path("corvalink-bridge");
  p.env = tools.env();
  p.env["HOME"] = home.path();
  p.env["CORVALINK_PORT"] = std::to_string(holder.port());
  p.env["CORVALINK_NO_MIDI"] = "1";
  p.env["CORVALINK_NO_UDP_PUSH"] = "1";
  p.unset_env = {"CORVALINK_NO_BONJOUR"};
  Process bridge(p);
  EXPECT_EQ(bridge.wait_exit(20s), std::optional<int>(1));
  EXPECT_TRUE(bridge.wait_for_stderr("Bind/listen failed on port " + std::to_string(holder.port())));
  // The child may be stopped before its first line: then it has no log entry, but must be gone all the same.
  EXPECT_LE(tools.starts().size(), 1u);
  EXPECT_TRUE(tools.wait_none_running()) << "a registration child outlived the failed start";
}

}  // namespace
