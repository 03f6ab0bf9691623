// The registration commands the advertisement runs, the host name it publishes, and how the
// tools are found on PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/mdns_command.h"
#include "platform/mdns_host.h"
#include "support/process.h"

using namespace corvalink;

namespace {

using testsupport::TempDir;
using Args = std::vector<std::string>;

// Stands in for the PATH search, so the plan can be tested without any tool installed. The lambda
// holds its own copy of the set and stays valid after this call returns. With "dns-sd" present it
// answers /opt/tools/dns-sd; a name not in the set gives nullopt.
ToolFinder tools(std::set<std::string> present) {
  return [present](const char* tool) -> std::optional<std::string> {
    if (!present.count(tool)) return std::nullopt;
    return "/opt/tools/" + std::string(tool);
  };
}

// Checks which tool is chosen and its exact argument order. The path says what to execute, while
// argv[0] stays the bare tool name.
TEST(MdnsCommand, ToolAndArgumentsByWhatIsInstalled) {
  struct Case {
    std::set<std::string> installed;
    // Empty when neither tool is installed: the plan still carries the dns-sd arguments, but no
    // path.
    std::string service_path;
    Args service;
    // Set only for Avahi, which needs a second command to publish the address; dns-sd takes host
    // and address in its one command.
    std::optional<Args> address;
    const char* why;
  };
  const Case cases[] = {
      {{"dns-sd"}, "/opt/tools/dns-sd",
       {"dns-sd", "-P", "Corvalink", "_http._tcp", "local", "8899", "corvalink-mac.local", "192.168.1.20"}, std::nullopt,
       "dns-sd registers service and host record in one process"},
      {{"dns-sd", "avahi-publish"}, "/opt/tools/dns-sd",
       {"dns-sd", "-P", "Corvalink", "_http._tcp", "local", "8899", "corvalink-mac.local", "192.168.1.20"}, std::nullopt,
       "dns-sd wins when both exist"},
      {{"avahi-publish"}, "/opt/tools/avahi-publish",
       {"avahi-publish", "-s", "-H", "corvalink-mac.local", "-d", "local", "Corvalink", "_http._tcp", "8899"},
       Args{"avahi-publish", "-a", "-R", "corvalink-mac.local", "192.168.1.20"},
       "Avahi: the service on the bridge's host, and that host's address without a reverse entry"},
      {{}, "", {"dns-sd", "-P", "Corvalink", "_http._tcp", "local", "8899", "corvalink-mac.local", "192.168.1.20"},
       std::nullopt, "neither: the dns-sd command, whose exec fails in the child"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    MdnsPlan plan = plan_mdns(tools(c.installed), 8899, "corvalink-mac.local", "192.168.1.20");
    EXPECT_EQ(plan.service.path, c.service_path);
    EXPECT_EQ(plan.service.argv, c.service);
    // ASSERT, not EXPECT: if the plan had an address where the case has none, the block below
    // would dereference an empty optional.
    ASSERT_EQ(plan.address.has_value(), c.address.has_value());
    if (plan.address) {
      // Both Avahi commands use the same executable, so the service path is expected again.
      EXPECT_EQ(plan.address->path, c.service_path);
      EXPECT_EQ(plan.address->argv, *c.address);
    }
  }
}

// The name is cut at the first dot, lowered in case, and each run of other characters becomes one
// hyphen, with none left at the end. "Studio-Mac.local" gives "studio-mac", then the prefix and
// ".local" are added. The prefix with its hyphen takes 10 of the 63 bytes, which leaves 53 for the
// machine: the long a123... name is cut after "f12". In the x case the 53rd byte is the hyphen, so
// it goes as well.
TEST(MdnsHost, NameIsAValidLabelDerivedFromTheMachine) {
  struct Case {
    const char* machine;
    const char* host;
    const char* why;
  };
  const Case cases[] = {
      {"studio", "corvalink-studio.local", "a plain name"},
      {"Studio-Mac", "corvalink-studio-mac.local", "lower case: names compare without case, keep one spelling"},
      {"Studio-Mac.local", "corvalink-studio-mac.local", "only the first label: no domain inside the label"},
      {"mac.fritz.box", "corvalink-mac.local", "a DHCP domain is dropped too"},
      {"Anna's MacBook Pro", "corvalink-anna-s-macbook-pro.local", "spaces and quotes are not allowed in a label"},
      {"__box__", "corvalink-box.local", "no hyphen runs and none at the end"},
      {"Müller", "corvalink-m-ller.local", "bytes outside ASCII become one hyphen per run"},
      {"", "corvalink.local", "no machine name"},
      {"---", "corvalink.local", "nothing usable"},
      {".local", "corvalink.local", "an empty first label"},
      {"a123456789b123456789c123456789d123456789e123456789f123456789",
       "corvalink-a123456789b123456789c123456789d123456789e123456789f12.local", "at most 63 bytes before the domain"},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx-yyyy",
       "corvalink-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.local", "a cut that ends in a hyphen drops it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(mdns_host_name_for(c.machine), c.host);
  }
}

// The name of the machine running the test is unknown, so only what must hold for every name is
// checked: the prefix, the domain, and the label length without the domain.
TEST(MdnsHost, ThisMachinesNameIsUsable) {
  const std::string host = mdns_host_name();
  EXPECT_EQ(host.rfind("corvalink", 0), 0u);
  EXPECT_TRUE(host.ends_with(".local"));
  EXPECT_LE(host.size() - std::string(".local").size(), kMdnsLabelMax);
}

// PATH belongs to the whole process, so it is saved before each test and put back after it;
// otherwise the paths set here would leak into later tests.
class MdnsPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // getenv returns null for an unset variable, and a std::string must not be assigned from null.
    if (const char* p = std::getenv("PATH")) saved_ = p;
  }
  void TearDown() override { ::setenv("PATH", saved_.c_str(), 1); }

  // Creates tmp_/dir/name with the given mode and returns its full path. The mode is set by chmod
  // afterwards because a newly created file gets default permissions reduced by the umask. The
  // temporary stream has closed the file by then.
  std::string file(const std::string& dir, const std::string& name, mode_t mode) {
    std::filesystem::create_directories(tmp_ / dir);
    const std::string path = tmp_ / (dir + "/" + name);
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
    return path;
  }

  TempDir tmp_;
  std::string saved_;
};

// Directories a and b hold entries of the right name that must be skipped; c and d each hold a
// usable one, so the order of PATH decides between them.
TEST_F(MdnsPath, FirstExecutableFileOnPathWins) {
  const std::string a = tmp_ / "a", b = tmp_ / "b", c = tmp_ / "c";
  file("a", "dns-sd", 0644);                        // not executable
  // Directories normally carry execute permission, so a check of the permission alone would accept
  // this one.
  std::filesystem::create_directories(b + "/dns-sd");  // a directory of that name
  const std::string good = file("c", "dns-sd", 0755);
  const std::string later = file("d", "dns-sd", 0755);
  struct Case {
    std::string path;
    std::optional<std::string> found;
    const char* why;
  };
  const Case cases[] = {
      {a + ":" + b + ":" + c, good, "a file that cannot run and a directory are passed over"},
      {c + ":" + (tmp_ / "d"), good, "the first match wins"},
      {tmp_ / "d", later, "a single entry"},
      {a + ":" + b, std::nullopt, "nothing usable"},
      {tmp_ / "missing", std::nullopt, "a directory that does not exist"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    ::setenv("PATH", row.path.c_str(), 1);
    // Compares full paths, so finding the right name in the wrong directory fails too.
    EXPECT_EQ(find_tool_on_path("dns-sd"), row.found);
  }
}

}  // namespace
