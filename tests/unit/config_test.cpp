// The environment's part of the configuration, read from a table instead of the process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "config/config.h"
#include "config/pin.h"
#include "support/process.h"

using namespace corvalink;

namespace {

Config read(const std::map<std::string, std::string>& vars) {
  return read_env_config([&](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

TEST(ConfigFromEnvironment, PortsHostAndTokens) {
  struct Case {
    std::map<std::string, std::string> env;
    int http_port;
    std::string token;
    bool enforce_local;
    const char* why;
  };
  const Case cases[] = {
      {{}, 8899, "", false, "defaults"},
      {{{"TESSARUNE_PORT", "9001"}, {"ABLETON_WEB_PORT", "9002"}}, 9002, "", false, "the last port variable wins"},
      {{{"ABLETON_WEB_PORT", "9002"}, {"CORVALINK_PORT", "9000"}}, 9002, "", false, "order of the list, not of setting"},
      {{{"CORVALINK_PORT", "abc"}}, 0, "", false, "not a number: port 0, the system's choice"},
      {{{"CORVALINK_TOKEN", "s3cret"}}, 8899, "s3cret", true, "a token variable binds this machine too"},
      {{{"CORVALINK_TOKEN", "a"}, {"TESSARUNE_TOKEN", "b"}}, 8899, "b", true, "the later token variable wins"},
      {{{"CORVALINK_TOKEN", ""}}, 8899, "", true, "an empty token leaves the PIN step to run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Config config = read(c.env);
    EXPECT_EQ(config.http_port, c.http_port);
    EXPECT_EQ(config.access_token, c.token);
    EXPECT_EQ(config.token_enforce_local, c.enforce_local);
  }
  const Config live = read({{"ABLETON_HOST", ""}, {"ABLETON_PORT", "9100"}, {"ABLETON_UDP_PORT", "9101"}});
  EXPECT_EQ(live.live_host, "") << "taken verbatim, even empty";
  EXPECT_EQ(live.live_port, 9100);
  EXPECT_EQ(live.udp_port, 9101);
}

TEST(ConfigFromEnvironment, SwitchesTakeAnyValue) {
  const Config defaults = read({});
  EXPECT_TRUE(defaults.bonjour_enabled);
  EXPECT_EQ(defaults.midi_source_name, "Corvalink MIDI");
  EXPECT_EQ(defaults.midi_backend, "");
  EXPECT_TRUE(defaults.udp_push_enabled);

  const Config off = read({{"TESSARUNE_NO_BONJOUR", ""}, {"CORVALINK_NO_MIDI", "0"}, {"CORVALINK_NO_UDP_PUSH", "no"},
                           {"CORVALINK_MIDI_BACKEND", "jack"}});
  EXPECT_FALSE(off.bonjour_enabled) << "set, even empty, is on";
  EXPECT_EQ(off.midi_source_name, "") << "any value switches MIDI off, \"0\" included";
  EXPECT_FALSE(off.udp_push_enabled);
  EXPECT_EQ(off.midi_backend, "jack");
}

// The PIN is a secret only while no other user can read it: whatever modes the folder and the
// file were found with, they are owner-only once the bridge has started.
TEST(PinFile, FolderAndFileAreOwnerOnlyAfterUse) {
  namespace fs = std::filesystem;
  struct Case {
    const char* content;  // nullptr: no file
    mode_t file_mode;
    mode_t dir_mode;
    bool kept;
    const char* why;
  };
  const Case cases[] = {
      {"WXYZ23\n", 0644, 0755, true, "a readable PIN reused"},
      {"WXYZ23\n", 0666, 0777, true, "a world-writable PIN reused"},
      {"AB\n", 0644, 0755, false, "a short PIN replaced in a loose folder"},
      {nullptr, 0, 0775, false, "a new PIN in an existing group-writable folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    testsupport::TempDir home;
    const fs::path dir = fs::path(home.path()) / ".corvalink";
    const fs::path file = dir / "pin.txt";
    fs::create_directories(dir);
    if (c.content) {
      std::ofstream(file) << c.content;
      ASSERT_EQ(::chmod(file.c_str(), c.file_mode), 0);
    }
    ASSERT_EQ(::chmod(dir.c_str(), c.dir_mode), 0);

    const std::string pin = load_or_create_pin(dir.string()).value;
    if (c.kept) {
      EXPECT_EQ(pin + "\n", c.content);
    } else {
      EXPECT_EQ(pin.size(), static_cast<std::size_t>(kPinLength));
    }
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
}

}  // namespace
