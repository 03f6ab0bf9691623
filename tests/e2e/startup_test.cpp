// End-to-end checks of start-up and shutdown of corvalink-bridge: the readiness line, the port
// variables, the PIN and Live secret files and a home that cannot hold them, the web-root
// choice, a taken port or push port, and the stop on SIGTERM/SIGINT.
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
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "json/json.h"
#include "support/bridge.h"
#include "support/lan_namespace.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

const std::regex kPinFileText("[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{6}\n");
const std::regex kPin("[ABCDEFGHJKLMNPQRSTUVWXYZ23456789]{6}");
const std::regex kSecretFileText("[0-9a-f]{64}\n");
constexpr uid_t kOtherUser = 65534;  // nobody

// The names in unset are to be missing from the child's environment altogether, which is not the
// same as empty: HOME unset and HOME empty are separate cases below.
BridgeOptions with_env(std::map<std::string, std::string> env, std::vector<std::string> unset = {}) {
  BridgeOptions o;
  o.env = std::move(env);
  o.unset_env = std::move(unset);
  return o;
}

// Lets two bridges in turn use one home, or a bridge start in a home whose PIN file was written
// beforehand.
BridgeOptions in_home(const std::string& home) {
  BridgeOptions o;
  o.home = home;
  return o;
}

std::string pin_path(const std::string& home) { return home + "/.corvalink/pin.txt"; }
std::string secret_path(const std::string& home) { return home + "/.corvalink/live-secret"; }

// Gives nullopt when the file cannot be opened and an empty string when it is empty, so tests can
// tell the two apart. Binary mode keeps carriage returns as they are.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The folders are made first because an ofstream does not create them. The temporary stream closes
// at the end of its statement, so the content is on disk on return.
void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

unsigned mode_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
  // The mask drops the file type and keeps the permission bits, so results are at most 07777. The
  // 0xFFFF returned on failure therefore never equals a mode a test expects.
  return st.st_mode & 07777;
}

// The options Bridge uses, for the cases where the process must be run by hand.
ProcessOptions bridge_process(const std::string& home, const std::string& port = "0") {
  ProcessOptions p;
  p.path = bin_path("corvalink-bridge");
  // HOME is always given, so a bridge run by hand writes its PIN file in the test's folder and not
  // in the home of whoever runs the tests.
  p.env = {{"HOME", home},
           {"CORVALINK_PORT", port},
           {"CORVALINK_NO_BONJOUR", "1"},
           {"CORVALINK_NO_MIDI", "1"},
           {"CORVALINK_NO_UDP_PUSH", "1"}};
  return p;
}

// The request carries no token, so the status also tells whether one is demanded: 200 when not,
// 401 when it is.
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
    // On failure port stays 0, which the test using this checks before going on.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) return;
    socklen_t len = sizeof addr;
    // The address was bound with port 0, for which the kernel picks a free port; only asking the
    // socket afterwards tells which.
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
  // A named copy is needed because the match results point into this string and are read further
  // down.
  const std::string line = b.ready_line();
  ASSERT_TRUE(std::regex_match(line, m, re)) << line;
  const std::string ip = m[1];
  // rfind with position 0 looks only at the start of the string, so comparing with 0 is a prefix
  // test.
  EXPECT_TRUE(ip == "127.0.0.1" || ip.rfind("192.168.", 0) == 0 || ip.rfind("10.", 0) == 0 ||
              ip.rfind("172.", 0) == 0)
      << "not a LAN address: " << ip;
  EXPECT_NE(ip.rfind("169.254.", 0), 0u);
  EXPECT_GT(std::stoi(m[2]), 0) << "the bound port, not the requested 0";
  // The root is printed with symbolic links resolved, hence the canonical form on the expected
  // side.
  EXPECT_EQ(std::string(m[3]), fs::canonical(fs::path(bin_path("corvalink-bridge")).parent_path()).string());
  EXPECT_NE(b.process().stdout_text().find(line + "\n"), std::string::npos) << "a whole line";
  EXPECT_EQ(journal_status(b.port()), 200);
}

// Each variable gets its own port number, so the port that ends up bound names the variable that
// won. With several set, the later one in the order checked here overrides the earlier.
TEST(Startup, LastPortVariablePresentWins) {
  const int a = free_tcp_port();
  const int t = free_tcp_port();
  const int w = free_tcp_port();
  struct Case {
    std::map<std::string, std::string> env;
    // Needed by the row that wants CORVALINK_PORT missing, so that only the other two variables
    // compete.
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
  // Text without a number and the empty string must act like "0", where the system chooses the
  // port.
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
    // This bridge is destroyed at the end of the block, before the second one starts, so the PIN
    // can only carry over through the file.
    Bridge b(in_home(home.path()));
    // Read at once without polling: the file must be there by the time the Bridge constructor
    // returns.
    auto text = read_file(pin_path(home.path()));
    ASSERT_TRUE(text.has_value()) << "no PIN file";
    EXPECT_TRUE(std::regex_match(*text, kPinFileText)) << *text;
    EXPECT_EQ(mode_of(pin_path(home.path())), 0600u);
    EXPECT_EQ(mode_of(home.path() + "/.corvalink"), 0700u);
    first = *text;
  }
  Bridge again(in_home(home.path()));
  // The optional is compared with the text itself, so a file that vanished fails as surely as a
  // changed PIN.
  EXPECT_EQ(read_file(pin_path(home.path())), first) << "a second start keeps the PIN";
}

TEST(Startup, FreshPinsDiffer) {
  std::set<std::string> pins;
  for (int i = 0; i < 3; ++i) {
    // A PIN is kept within one home, so this relies on every default Bridge having a home of its
    // own.
    Bridge b;
    // A missing file counts as an empty string; if none were written, the set would end up with
    // one entry instead of three.
    pins.insert(read_file(pin_path(b.home())).value_or(""));
  }
  EXPECT_EQ(pins.size(), 3u) << "three draws of 32^6 should not repeat";
}

// The rule under test: take the first line, strip spaces and carriage returns from its end, and
// keep the PIN if at least four characters remain. "ABC \r\n" comes down to three and is replaced,
// while "  AB\n" still has four because leading blanks count.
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
      // Trimming affects only the PIN in use. The file for "WXYZ\r\n", for example, must still
      // hold its carriage return afterwards.
      EXPECT_EQ(*text, c.content) << "the content is left as it is";
    } else {
      EXPECT_TRUE(std::regex_match(*text, kPinFileText)) << *text;
    }
    EXPECT_EQ(mode_of(pin_path(home.path())), 0600u) << "a file found readable by others is made owner-only";
    // write_file made this folder with default permissions, so the bridge has to tighten a folder
    // that already exists, not just one it creates.
    EXPECT_EQ(mode_of(home.path() + "/.corvalink"), 0700u);
    EXPECT_EQ(journal_status(b.port()), 200);
  }
}

TEST(Startup, PinFileOnlyWithoutTokenVariable) {
  struct Case {
    std::map<std::string, std::string> env;
    bool pin_file;
    // The rows with a PIN file still expect 200: the PIN alone does not make this request need a
    // token, whereas a token variable with a value does.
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

// The log lines of a PIN and a Live secret that could not be stored: `where` is " in <file>", or
// empty when there was no home to look in.
std::string pin_notice(const std::string& where, const std::string& why) {
  return "[corvalink-cpp] The PIN could not be stored" + where + ": " + why +
         "; this run uses a PIN kept in memory only, so phones will need the new PIN after every restart\n";
}
std::string secret_notice(const std::string& where, const std::string& why) {
  return "[corvalink-cpp] The Live secret could not be stored" + where + ": " + why +
         "; this run keeps one in memory only, so the control script in Live will refuse this bridge: it cannot "
         "read the secret\n";
}
constexpr const char* kNoHome = "HOME and USERPROFILE are both unset or empty";

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The PIN of this machine's pairing URL; empty when it carries none.
std::string pin_of_pairing(int port) {
  const HttpResponse r = http_request(port, "GET", "/api/pair");
  if (r.status != 200) return "";
  const std::string url = corvalink::Json::parse(r.body).at("url").as_string_or("");
  const std::size_t at = url.find("#pin=");
  return at == std::string::npos ? "" : url.substr(at + 5);
}

// A phone on the LAN is refused without the PIN and let in with it.
void expect_lan_needs(const LanNamespace& lan, int port, const std::string& pin) {
  int without = 0;
  int with = 0;
  lan.run_inside([&] {
    without = http_request(port, "GET", "/api/journal", {}, "", lan.host_address()).status;
    with = http_request(port, "GET", "/api/journal", {{"x-corvalink-token", pin}}, "", lan.host_address()).status;
  });
  EXPECT_EQ(without, 401) << "a phone without the PIN got in";
  EXPECT_EQ(with, 200) << "the pairing URL's PIN does not let a phone in";
}

// A phone's network, or nullptr (said once) where this machine cannot make one: the rows then
// show the PIN through the pairing URL alone.
std::unique_ptr<LanNamespace> phone_network() {
  std::string why;
  std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) std::cout << "no LAN phone (" << why << "): the PIN is checked through the pairing URL only\n";
  return lan;
}

// What lstat sees of one entry (a link stays a link): type and mode, owner, a regular file's text.
struct Entry {
  bool exists = false;
  unsigned mode = 0;
  unsigned owner = 0;
  std::optional<std::string> text;
  bool operator==(const Entry&) const = default;
};

Entry entry_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, st.st_mode, st.st_uid, S_ISREG(st.st_mode) ? read_file(path) : std::nullopt};
}

// A started bridge whose home could not hold the PIN: it says so (and about the secret when
// `secret_line` is given), its pairing URL carries a PIN all the same, and a LAN phone needs it.
void expect_pin_in_memory(Process& p, const std::string& pin_line, const std::optional<std::string>& secret_line,
                          const LanNamespace* lan) {
  const std::optional<std::string> ready = p.wait_for_stdout(" ready on ");
  ASSERT_TRUE(ready) << p.stderr_text();
  const int port = port_from_ready_line(*ready);
  EXPECT_TRUE(p.wait_for_stderr(pin_line)) << p.stderr_text();
  if (secret_line) {
    EXPECT_TRUE(p.wait_for_stderr(*secret_line)) << p.stderr_text();
  }
  const std::string pin = pin_of_pairing(port);
  EXPECT_TRUE(std::regex_match(pin, kPin)) << "the pairing URL's PIN: '" << pin << "'";
  if (lan) expect_lan_needs(*lan, port, pin);
}

// No home, or one the bridge may not keep its files in: a PIN for this run alone, never an open
// bridge, and a line saying where it looked and why. A file refused is left as it was, and so is
// what a link points at.
TEST(Startup, UnusableHomeKeepsThePinInMemoryAndSaysWhy) {
  enum class HomeVar { kPrepared, kUnset, kEmpty };
  struct Case {
    HomeVar home_var;
    std::function<void(const fs::path& home)> prepare;
    const char* pin_why;     // "{home}" stands for the home's path
    const char* secret_why;  // nullptr: the secret is stored
    bool needs_root;
    const char* why;
  };
  const auto nothing = [](const fs::path&) {};
  const Case cases[] = {
      {HomeVar::kUnset, nothing, kNoHome, kNoHome, false, "HOME unset, no USERPROFILE"},
      {HomeVar::kEmpty, nothing, kNoHome, kNoHome, false, "HOME empty, no USERPROFILE"},
      {HomeVar::kPrepared, [](const fs::path& home) { fs::remove(home); }, "{home} does not exist",
       "{home} does not exist", false, "the home is missing, and is not made"},
      {HomeVar::kPrepared, [](const fs::path& home) { write_file(home / ".corvalink", "x"); },
       "{home}/.corvalink is not a folder", "{home}/.corvalink is not a folder", false, "a file where the folder goes"},
      {HomeVar::kPrepared, [](const fs::path& home) { fs::create_directories(home / ".corvalink" / "pin.txt"); },
       "{home}/.corvalink/pin.txt is not a regular file", nullptr, false, "pin.txt is a folder"},
      {HomeVar::kPrepared,
       [](const fs::path& home) {
         write_file(home / "elsewhere", "ELSEWHERE1\n");
         fs::permissions(home / "elsewhere", fs::perms(0644));
         fs::create_directories(home / ".corvalink");
         fs::create_symlink(home / "elsewhere", home / ".corvalink" / "pin.txt");
       },
       "{home}/.corvalink/pin.txt is a symbolic link, which is never followed", nullptr, false,
       "pin.txt is a link to another file"},
      {HomeVar::kPrepared,
       [](const fs::path& home) {
         write_file(home / ".corvalink" / "pin.txt", "STRANGER1\n");
         fs::permissions(home / ".corvalink" / "pin.txt", fs::perms(0644));
         ASSERT_EQ(::chown((home / ".corvalink" / "pin.txt").c_str(), kOtherUser, kOtherUser), 0);
       },
       "{home}/.corvalink/pin.txt belongs to another user", nullptr, true, "pin.txt is another user's"},
  };
  const std::unique_ptr<LanNamespace> lan = phone_network();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.needs_root && ::geteuid() != 0) {
      std::cout << "row left out (needs root to give a file away): " << c.why << "\n";
      continue;
    }
    TempDir scratch;
    const fs::path home = fs::path(scratch.path()) / "home";
    fs::create_directory(home);
    c.prepare(home);
    const fs::path pin_file = home / ".corvalink" / "pin.txt";
    const Entry pin_before = entry_of(pin_file);
    const Entry elsewhere_before = entry_of(home / "elsewhere");

    ProcessOptions o = bridge_process(home.string());
    if (c.home_var == HomeVar::kUnset) o.unset_env.push_back("HOME");
    if (c.home_var == HomeVar::kEmpty) o.env["HOME"] = "";
    const bool prepared = c.home_var == HomeVar::kPrepared;
    const std::string pin_where = prepared ? " in " + pin_path(home.string()) : "";
    const std::string secret_where = prepared ? " in " + secret_path(home.string()) : "";
    Process p(o);
    expect_pin_in_memory(p, pin_notice(pin_where, replace_all(c.pin_why, "{home}", home.string())),
                         c.secret_why ? std::optional(secret_notice(secret_where, replace_all(c.secret_why, "{home}",
                                                                                             home.string())))
                                      : std::nullopt,
                         lan.get());
    EXPECT_EQ(entry_of(pin_file), pin_before) << "the refused pin.txt was changed";
    EXPECT_EQ(entry_of(home / "elsewhere"), elsewhere_before) << "what pin.txt points at was changed";
    if (!c.secret_why) {
      EXPECT_TRUE(std::regex_match(read_file(secret_path(home.string())).value_or(""), kSecretFileText))
          << "the secret beside a refused PIN is stored as ever";
    }
  }
}

// Whether this machine lets a process mount a file system of its own in a mount namespace of
// its own (root, and a kernel and container that allow it).
bool can_mount_private_tmpfs(std::string& why_not) {
  if (::geteuid() != 0) {
    why_not = "mounting a read-only or full home needs root";
    return false;
  }
  TempDir probe;
  ProcessOptions o;
  o.path = "/usr/bin/unshare";
  o.args = {"--mount", "--", "/bin/sh", "-c", "mount -t tmpfs -o size=16k corvalink-probe \"$0\"", probe.path()};
  Process p(o);
  if (p.wait_exit() != 0) {
    why_not = "unshare --mount with a tmpfs failed: " + p.stderr_text();
    return false;
  }
  return true;
}

// The bridge started in a mount namespace of its own, with a tmpfs (mounted with `options`) as
// its home, after `then` (shell commands) has run there: only the bridge sees that home.
ProcessOptions bridge_in_mounted_home(const std::string& home, const std::string& options, const std::string& then) {
  ProcessOptions o = bridge_process(home);
  o.args = {"--mount", "--",
            "/bin/sh", "-c",
            "mount -t tmpfs -o " + options + " corvalink-home \"$HOME\" && { " + then + " } && exec \"$0\"", o.path};
  o.path = "/usr/bin/unshare";
  return o;
}

// The two faults only a mount shows: root writes anywhere a mode forbids, but not on a read-only
// file system nor on a full one.
TEST(Startup, HomeOnAReadOnlyOrFullDiskKeepsThePinInMemory) {
  std::string why_not;
  if (!can_mount_private_tmpfs(why_not)) GTEST_SKIP() << why_not;
  struct Case {
    std::string options;
    std::string then;
    const char* why_text;  // "{home}" stands for the home's path
    const char* why;
  };
  const Case cases[] = {
      {"ro", ":;", "{home} is on a read-only file system", "a read-only home"},
      {"size=16k", "cat /dev/zero > \"$HOME/filler\" 2>/dev/null; true;", "the disk holding {home}/.corvalink is full",
       "a home on a full disk"},
  };
  const std::unique_ptr<LanNamespace> lan = phone_network();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir home;
    Process p(bridge_in_mounted_home(home.path(), c.options, c.then));
    const std::string reason = replace_all(c.why_text, "{home}", home.path());
    expect_pin_in_memory(p, pin_notice(" in " + pin_path(home.path()), reason),
                         secret_notice(" in " + secret_path(home.path()), reason), lan.get());
  }
}

// Windows sets USERPROFILE, not HOME, and launchers may leave HOME empty: the PIN and the secret
// are kept under the first of the two that names a folder.
TEST(Startup, PinAndSecretAreKeptUnderTheFirstHomeThatIsSet) {
  enum class HomeVar { kSet, kUnset, kEmpty };
  struct Case {
    HomeVar home_var;
    bool kept_in_profile;
    const char* why;
  };
  const Case cases[] = {
      {HomeVar::kSet, false, "HOME first"},
      {HomeVar::kUnset, true, "no HOME: the user profile, as on Windows"},
      {HomeVar::kEmpty, true, "an empty HOME is no home: the user profile"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir home;
    TempDir profile;
    BridgeOptions o = in_home(home.path());
    if (c.home_var == HomeVar::kUnset) o.unset_env.push_back("HOME");
    if (c.home_var == HomeVar::kEmpty) o.env["HOME"] = "";
    o.env["USERPROFILE"] = profile.path();
    Bridge b(o);
    const std::string kept = c.kept_in_profile ? profile.path() : home.path();
    const std::string other = c.kept_in_profile ? home.path() : profile.path();
    const std::optional<std::string> pin = read_file(pin_path(kept));
    ASSERT_TRUE(pin.has_value()) << "no PIN file in " << kept;
    EXPECT_EQ(*pin, pin_of_pairing(b.port()) + "\n") << "the pairing URL's PIN is the stored one";
    EXPECT_TRUE(std::regex_match(read_file(secret_path(kept)).value_or(""), kSecretFileText));
    EXPECT_FALSE(fs::exists(other + "/.corvalink"));
    EXPECT_EQ(b.process().stderr_text().find("could not be stored"), std::string::npos) << b.process().stderr_text();
  }
}

// The control script needs the secret whatever the phones' access rule: it is made at the first
// start with the PIN, without it and with a token, owner-only, and kept.
TEST(Startup, LiveSecretIsMadeBesideThePinWhateverTheAccessRule) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* why;
  };
  const Case cases[] = {
      {{}, "with the PIN"},
      {{{"CORVALINK_NO_PIN", "1"}}, "with the PIN switched off"},
      {{{"CORVALINK_TOKEN", "secret"}}, "with a token in place of the PIN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir home;
    BridgeOptions o = in_home(home.path());
    o.env = c.env;
    std::optional<std::string> first;
    {
      Bridge b(o);
      first = read_file(secret_path(home.path()));
      ASSERT_TRUE(first.has_value()) << "no live-secret file";
      EXPECT_TRUE(std::regex_match(*first, kSecretFileText)) << *first;
      EXPECT_EQ(mode_of(secret_path(home.path())), 0600u);
      EXPECT_EQ(mode_of(home.path() + "/.corvalink"), 0700u);
    }
    Bridge again(o);
    EXPECT_EQ(read_file(secret_path(home.path())), first) << "a second start keeps the secret";
  }
}

TEST(Startup, TakenPortEndsWithStatusOne) {
  Listener held;
  // With port 0 the bridge would choose a free port and keep running, so the exit awaited below
  // would not come.
  ASSERT_GT(held.port, 0);
  TempDir home;
  Process p(bridge_process(home.path(), std::to_string(held.port)));
  EXPECT_EQ(p.wait_exit(), 1);
  // Compared as a whole, so any other line on stderr fails the test too.
  EXPECT_EQ(p.stderr_text(), "[corvalink-cpp] Bind/listen failed on port " + std::to_string(held.port) + "\n");
  EXPECT_EQ(p.stdout_text().find(" ready on "), std::string::npos);
}

// A second bridge whose push port is taken says so at start, and what to set: it neither
// shares the port with the first nor goes without pushes silently.
TEST(Startup, TakenPushPortIsSaidAtStart) {
  const int push_port = free_udp_port();
  const BridgeOptions o = with_env({{"CORVALINK_PUSH_PORT", std::to_string(push_port)}}, {"CORVALINK_NO_UDP_PUSH"});
  Bridge first(o);
  Bridge second(o);
  const std::string line = "[corvalink-cpp] Pushed Live state is off: UDP port " + std::to_string(push_port) +
                           " on 127.0.0.1 is taken (another bridge?). Set CORVALINK_PUSH_PORT=<free port> for this "
                           "bridge and the same for Live (its control script reads it), or CORVALINK_NO_UDP_PUSH=1 "
                           "to go without pushes\n";
  EXPECT_TRUE(second.process().wait_for_stderr(line)) << second.process().stderr_text();
  EXPECT_EQ(first.process().stderr_text().find("Pushed Live state is off"), std::string::npos)
      << "the first bridge holds the port";
}

TEST(Startup, SignalsStopWithStatusZero) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    Bridge b;
    ASSERT_EQ(journal_status(b.port()), 200);
    Socket idle(b.port());  // a connection thread waiting for its head does not hold the stop up
    // The head is left unfinished, so the bridge still has a connection waiting for input when the
    // signal arrives.
    idle.send("GET /api/jou");
    b.process().signal(sig);
    EXPECT_EQ(b.process().wait_exit(), 0);
    // Connecting is done in the constructor, which is expected to throw once the port is closed.
    EXPECT_THROW(Socket(b.port()), std::runtime_error) << "nothing listens any more";
  }
}

TEST(Startup, WebRootChoice) {
  TempDir top;
  const fs::path base = top.path();
  // Copies the executable instead of linking it, because links are resolved before the root is
  // chosen and every case would then lead back to the build folder.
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
  // A decoy: if the link were not resolved, this page beside it would be picked as the root.
  write_file(base / "linked" / "index.html", "x");
  // The expected root is then the folder of the real executable, so this row relies on an
  // index.html being there.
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
    // Temporary paths may themselves run through links, so the expected folder is resolved the
    // same way as the printed one.
    const std::string root = c.expected_root ? fs::canonical(*c.expected_root).string() : "built-in";
    // The closing bracket pins the end of the path; without it, a root of parent/bin would also
    // pass where parent is expected.
    EXPECT_NE(line->find(", root=" + root + ")"), std::string::npos) << *line;
    if (c.expected_root) {
      EXPECT_EQ(p.stderr_text().find("Web app not found"), std::string::npos) << p.stderr_text();
    } else {
      // Waits for the text because stderr is a separate stream and may arrive after the readiness
      // line.
      EXPECT_TRUE(p.wait_for_stderr("[corvalink-cpp] Web app not found")) << p.stderr_text();
    }
  }
}

}  // namespace
