// End-to-end checks of start-up and shutdown of corvalink-bridge: the readiness line, the port
// variables, the PIN file, the web-root choice, a taken port, and the stop on SIGTERM/SIGINT.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/bridge.h"



namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const std::regex kPinFileText("[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{6}\n");

BridgeOptions with_env(std::map<std::string, std::string> env, std::vector<std::string> unset = {}) {
  BridgeOptions o;
  o.env = std::move(env);
  o.unset_env = std::move(unset);
  return o;
}

BridgeOptions in_home(const std::string& home) {
  BridgeOptions o;
  o.home = home;
  return o;
}

std::string pin_path(const std::string& home) { return home + "/.corvalink/pin.txt"; }

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 07777;
}

// The options Bridge uses, for the cases where the process must be run by hand.
ProcessOptions bridge_process(const std::string& home, const std::string& port = "0") {
  ProcessOptions p;
  p.path = bin_path("corvalink-bridge");
  p.env = {{"HOME", home},
           {"CORVALINK_PORT", port},
           {"CORVALINK_NO_BONJOUR", "1"},
           {"CORVALINK_NO_MIDI", "1"},
           {"CORVALINK_NO_UDP_PUSH", "1"}};
  return p;
}

int journal_status(int port) { return http_request(port, "GET", "/api/journal").status; }

// A socket of ours in listening state on 127.0.0.1; closed at destruction.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) return;
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(fd); }
};

TEST(Startup, ReadinessLine) {
  Bridge b;
  static const std::regex re(
      R"(\[corvalink-cpp\] Native C\+\+20 Bridge v9\.0 ready on http://([0-9]+\.[0-9]+\.[0-9]+\.[0-9]+):([0-9]+) \(CoreMIDI=OFF, root=(.+)\))");
  std::smatch m;
  const std::string line = b.ready_line();
  ASSERT_TRUE(std::regex_match(line, m, re)) << line;
  const std::string ip = m[1];
  EXPECT_TRUE(ip == "127.0.0.1" || ip.rfind("192.168.", 0) == 0 || ip.rfind("10.", 0) == 0 ||
              ip.rfind("172.", 0) == 0)
      << "not a LAN address: " << ip;
  EXPECT_NE(ip.rfind("169.254.", 0), 0u);
  EXPECT_GT(std::stoi(m[2]), 0) << "the bound port, not the requested 0";
  EXPECT_EQ(std::string(m[3]), fs::canonical(fs::path(bin_path("corvalink-bridge")).parent_path()).string());
  EXPECT_NE(b.process().stdout_text().find(line + "\n"), std::string::npos) << "a whole line";
  EXPECT_EQ(journal_status(b.port()), 200);
}

TEST(Startup, LastPortVariablePresentWins) {
  const int a = free_tcp_port();
  const int t = free_tcp_port();
  const int w = free_tcp_port();
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> unset;
    int expected;
    const char* why;
  };
  const Case cases[] = {
      {{{"CORVALINK_PORT", std::to_string(a)}}, {}, a, "only CORVALINK_PORT"},
      {{{"CORVALINK_PORT", std::to_string(a)}, {"TESSARUNE_PORT", std::to_string(t)}}, {}, t,
       "TESSARUNE_PORT over CORVALINK_PORT"},
      {{{"TESSARUNE_PORT", std::to_string(t)}, {"ABLETON_WEB_PORT", std::to_string(w)}}, {"CORVALINK_PORT"}, w,
       "ABLETON_WEB_PORT over TESSARUNE_PORT"},
      {{{"CORVALINK_PORT", std::to_string(a)}, {"TESSARUNE_PORT", std::to_string(t)},
        {"ABLETON_WEB_PORT", std::to_string(w)}},
       {},
       w,
       "all three: ABLETON_WEB_PORT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Bridge b(with_env(c.env, c.unset));
    EXPECT_EQ(b.port(), c.expected) << b.ready_line();
    EXPECT_EQ(journal_status(c.expected), 200);
  }
}

TEST(Startup, NonNumericPortGivesAnEphemeralPort) {
  for (const char* value : {"abc", "", "0"}) {
    SCOPED_TRACE(std::string("CORVALINK_PORT='") + value + "'");
    Bridge b(with_env({{"CORVALINK_PORT", value}}));
    EXPECT_GT(b.port(), 0) << b.ready_line();
    EXPECT_EQ(journal_status(b.port()), 200);
  }
}

TEST(Startup, PinFileIsCreatedPrivateAndReused) {
  TempDir home;
  std::string first;
  {
    Bridge b(in_home(home.path()));
    auto text = read_file(pin_path(home.path()));
    ASSERT_TRUE(text.has_value()) << "no PIN file";
    EXPECT_TRUE(std::regex_match(*text, kPinFileText)) << *text;
    EXPECT_EQ(mode_of(pin_path(home.path())), 0600u);
    EXPECT_EQ(mode_of(home.path() + "/.corvalink"), 0700u);
    first = *text;
  }
  Bridge again(in_home(home.path()));
  EXPECT_EQ(read_file(pin_path(home.path())), first) << "a second start keeps the PIN";
}

TEST(Startup, FreshPinsDiffer) {
  std::set<std::string> pins;
  for (int i = 0; i < 3; ++i) {
    Bridge b;
    pins.insert(read_file(pin_path(b.home())).value_or(""));
  }
  EXPECT_EQ(pins.size(), 3u) << "three draws of 32^6 should not repeat";
}

TEST(Startup, StoredPinIsUsedOnlyWhenLongEnough) {
  struct Case {
    std::string content;
    bool kept;
    const char* why;
  };
  const Case cases[] = {
      {"ABC \r\n", false, "three letters after trimming space and CR"},
      {"ABCD\t\n", true, "a tab is not trimmed: five characters"},
      {"WXYZ\r\n", true, "four characters after trimming"},
      {"  AB\n", true, "leading blanks stay"},
      {"LONGERPIN123\nsecond line\n", true, "only the first line counts"},
      {"ABCDEF", true, "no line end"},
      {"AB  \r\r\n", false, "blanks and CRs trimmed repeatedly"},
      {"\nABCDEF\n", false, "empty first line"},
      {"", false, "empty file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir home;
    write_file(pin_path(home.path()), c.content);
    ::chmod(pin_path(home.path()).c_str(), 0644);
    Bridge b(in_home(home.path()));
    auto text = read_file(pin_path(home.path()));
    ASSERT_TRUE(text.has_value());
    if (c.kept) {
      EXPECT_EQ(*text, c.content) << "the content is left as it is";
    } else {
      EXPECT_TRUE(std::regex_match(*text, kPinFileText)) << *text;
    }
    EXPECT_EQ(mode_of(pin_path(home.path())), 0600u) << "a file found readable by others is made owner-only";
    EXPECT_EQ(mode_of(home.path() + "/.corvalink"), 0700u);
    EXPECT_EQ(journal_status(b.port()), 200);
  }
}

TEST(Startup, PinFileOnlyWithoutTokenVariable) {
  struct Case {
    std::map<std::string, std::string> env;
    bool pin_file;
    int status_without_token;
    const char* why;
  };
  const Case cases[] = {
      {{{"CORVALINK_TOKEN", "secret"}}, false, 401, "token from CORVALINK_TOKEN"},
      {{{"TESSARUNE_TOKEN", "secret"}}, false, 401, "token from TESSARUNE_TOKEN"},
      {{{"CORVALINK_NO_PIN", "1"}}, false, 200, "PIN switched off"},
      {{{"CORVALINK_NO_PIN", ""}}, false, 200, "a switch set to the empty string is on"},
      {{{"TESSARUNE_NO_PIN", "1"}}, true, 200, "there is no former name for that switch"},
      {{{"CORVALINK_TOKEN", ""}}, true, 200, "an empty token variable leaves the PIN step to run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Bridge b(with_env(c.env));
    EXPECT_EQ(fs::exists(pin_path(b.home())), c.pin_file);
    EXPECT_EQ(journal_status(b.port()), c.status_without_token);
  }
}

TEST(Startup, UnusableHomeStillStarts) {
  TempDir scratch;
  write_file(fs::path(scratch.path()) / "file-home", "x");
  fs::create_directories(fs::path(scratch.path()) / "dir-pin" / ".corvalink" / "pin.txt");
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> unset;
    const char* why;
  };
  const Case cases[] = {
      {{}, {"HOME"}, "HOME unset"},
      {{{"HOME", ""}}, {}, "HOME empty"},
      {{{"HOME", scratch.path() + "/does/not/exist"}}, {}, "HOME missing"},
      {{{"HOME", scratch.path() + "/file-home"}}, {}, "HOME is a file"},
      {{{"HOME", scratch.path() + "/dir-pin"}}, {}, "pin.txt is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Bridge b(with_env(c.env, c.unset));
    EXPECT_EQ(journal_status(b.port()), 200);
    EXPECT_FALSE(fs::exists(b.home() + "/.corvalink")) << "nothing written to the HOME the test prepared";
  }
  EXPECT_FALSE(fs::exists(scratch.path() + "/does"));
}

// Windows sets USERPROFILE, not HOME: without the fallback the API would go unprotected there.
TEST(Startup, WithoutHomeThePinIsKeptInTheUserProfile) {
  TempDir profile;
  Bridge b(with_env({{"USERPROFILE", profile.path()}}, {"HOME"}));
  EXPECT_TRUE(fs::exists(pin_path(profile.path())));
  EXPECT_EQ(journal_status(b.port()), 200) << "loopback needs no PIN";
}

TEST(Startup, TakenPortEndsWithStatusOne) {
  Listener held;
  ASSERT_GT(held.port, 0);
  TempDir home;
  Process p(bridge_process(home.path(), std::to_string(held.port)));
  EXPECT_EQ(p.wait_exit(), 1);
  EXPECT_EQ(p.stderr_text(), "[corvalink-cpp] Bind/listen failed on port " + std::to_string(held.port) + "\n");
  EXPECT_EQ(p.stdout_text().find(" ready on "), std::string::npos);
}

TEST(Startup, SignalsStopWithStatusZero) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    Bridge b;
    ASSERT_EQ(journal_status(b.port()), 200);
    Socket idle(b.port());  // a connection thread waiting for its head does not hold the stop up
    idle.send("GET /api/jou");
    b.process().signal(sig);
    EXPECT_EQ(b.process().wait_exit(), 0);
    EXPECT_THROW(Socket(b.port()), std::runtime_error) << "nothing listens any more";
  }
}

TEST(Startup, WebRootChoice) {
  TempDir top;
  const fs::path base = top.path();
  auto place_bridge = [](const fs::path& dir) {
    fs::create_directories(dir);
    fs::copy_file(bin_path("corvalink-bridge"), dir / "corvalink-bridge");
    fs::permissions(dir / "corvalink-bridge", fs::perms::owner_all);
    return dir / "corvalink-bridge";
  };
  // Beside the executable.
  const fs::path beside = place_bridge(base / "beside" / "app");
  write_file(base / "beside" / "app" / "index.html", "x");
  // In the parent folder of the executable's.
  const fs::path parent = place_bridge(base / "parent" / "bin");
  write_file(base / "parent" / "index.html", "x");
  // Any file type named index.html counts.
  const fs::path dir_index = place_bridge(base / "dirindex");
  fs::create_directories(base / "dirindex" / "index.html");
  // Neither: the working directory, when it holds the app.
  const fs::path neither = place_bridge(base / "neither" / "bin");
  write_file(base / "cwd-app" / "index.html", "x");
  fs::create_directories(base / "cwd");
  // Through a symbolic link: the link's own folder does not count.
  fs::create_directories(base / "linked");
  write_file(base / "linked" / "index.html", "x");
  fs::create_symlink(bin_path("corvalink-bridge"), base / "linked" / "corvalink-bridge");

  struct Case {
    fs::path exe;
    fs::path cwd;
    std::optional<fs::path> expected_root;  // nullopt: no web app, the built-in page
    const char* why;
  };
  const Case cases[] = {
      {beside, base / "cwd", base / "beside" / "app", "index.html beside the executable"},
      {parent, base / "cwd", base / "parent", "index.html one folder up"},
      {dir_index, base / "cwd", base / "dirindex", "index.html of any file type"},
      {neither, base / "cwd-app", base / "cwd-app", "the working directory holds index.html"},
      {neither, base / "cwd", std::nullopt, "the working directory without index.html is not served"},
      {base / "linked" / "corvalink-bridge", base / "cwd", fs::path(bin_path("corvalink-bridge")).parent_path(),
       "symbolic links are resolved first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir home;
    ProcessOptions o = bridge_process(home.path());
    o.path = c.exe.string();
    o.cwd = c.cwd.string();
    Process p(o);
    auto line = p.wait_for_stdout(" ready on ");
    ASSERT_TRUE(line.has_value()) << p.stderr_text();
    const std::string root = c.expected_root ? fs::canonical(*c.expected_root).string() : "built-in";
    EXPECT_NE(line->find(", root=" + root + ")"), std::string::npos) << *line;
    if (c.expected_root) {
      EXPECT_EQ(p.stderr_text().find("Web app not found"), std::string::npos) << p.stderr_text();
    } else {
      EXPECT_TRUE(p.wait_for_stderr("[corvalink-cpp] Web app not found")) << p.stderr_text();
    }
  }
}

}  // namespace
