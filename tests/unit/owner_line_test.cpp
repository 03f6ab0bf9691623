// The owner-only line files of the bridge's folder (the PIN and the Live secret): what is kept,
// what is replaced, and what is refused and left exactly as it was found.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "config/home_dir.h"
#include "config/live_secret.h"
#include "config/pin.h"
#include "platform/private_file.h"
#include "support/process.h"

using namespace corvalink;

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

const std::string kGoodSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::regex kSecretText("[0-9a-f]{64}\n");
constexpr uid_t kOtherUser = 65534;  // nobody

std::optional<std::string> text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const fs::path& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// What lstat sees: the entry itself (a link stays a link), its mode bits with the type, its owner.
struct Entry {
  bool exists = false;
  mode_t mode = 0;
  uid_t owner = 0;
  std::optional<std::string> text;  // a regular file's content
  bool operator==(const Entry&) const = default;
};

Entry entry_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  Entry e{true, st.st_mode, st.st_uid, std::nullopt};
  if (S_ISREG(st.st_mode)) e.text = text_of(path);
  return e;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

bool running_as_root() { return ::geteuid() == 0; }

TEST(LiveSecretFile, KeptWhenItHasTheFormElseReplaced) {
  struct Case {
    std::optional<std::string> content;  // nullopt: no file
    bool kept;
    const char* why;
  };
  const Case cases[] = {
      {std::nullopt, false, "no file: one is made"},
      {kGoodSecret + "\n", true, "64 lowercase hex digits and a line end"},
      {kGoodSecret, true, "no line end"},
      {kGoodSecret + "\nsecond line\n", true, "only the first line counts"},
      {kGoodSecret.substr(1) + "\n", false, "63 digits"},
      {kGoodSecret + "0\n", false, "65 digits"},
      {upper(kGoodSecret) + "\n", false, "capitals are not the form"},
      {kGoodSecret.substr(1) + "g\n", false, "a letter past f"},
      {kGoodSecret + " \n", false, "a trailing blank is not trimmed away"},
      {"\n" + kGoodSecret + "\n", false, "an empty first line"},
      {"", false, "an empty file"},
  };
  std::string drawn;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir home;
    const fs::path dir = fs::path(home.path()) / ".corvalink";
    const fs::path file = dir / "live-secret";
    fs::create_directories(dir);
    if (c.content) put(file, *c.content, 0644);

    const OwnerLine secret = load_or_create_live_secret(dir.string());
    EXPECT_EQ(secret.unstored, "");
    EXPECT_EQ(secret.path, file.string());
    const std::optional<std::string> now = text_of(file);
    ASSERT_TRUE(now.has_value());
    if (c.kept) {
      EXPECT_EQ(*now, *c.content) << "a usable file is left as it is";
      EXPECT_EQ(secret.value, kGoodSecret);
    } else {
      EXPECT_TRUE(std::regex_match(*now, kSecretText)) << *now;
      EXPECT_EQ(*now, secret.value + "\n") << "the run uses what it stored";
      EXPECT_NE(secret.value, drawn) << "every draw is a new secret";
      drawn = secret.value;
    }
    EXPECT_EQ(entry_of(file).mode & 07777, 0600u);
  }
}

// A file that is not a plain file of this user's is refused: not read, not tightened, not
// replaced, and whatever a link points at is not touched. The run has a value of its own, in
// memory, and says why.
TEST(OwnerLineFile, RefusedFilesAreLeftAsFound) {
  struct Kind {
    const char* name;
    std::function<OwnerLine(const std::optional<std::string>&)> load;
    std::string stored_line;  // a line that file would use
  };
  const Kind kinds[] = {
      {kPinFileName, load_or_create_pin, "WXYZ23"},
      {kLiveSecretFileName, load_or_create_live_secret, kGoodSecret},
  };
  struct Case {
    std::function<void(const fs::path& file, const fs::path& target, const std::string& line)> plant;
    const char* reason;  // after the file's path
    bool needs_root;
    const char* why;
  };
  const Case cases[] = {
      {[](const fs::path& file, const fs::path& target, const std::string&) { fs::create_symlink(target, file); },
       " is a symbolic link, which is never followed", false, "a link to a file of the user's"},
      {[](const fs::path& file, const fs::path& target, const std::string&) {
         fs::remove(target);
         fs::create_symlink(target, file);
       },
       " is a symbolic link, which is never followed", false, "a dangling link: nothing is made where it points"},
      {[](const fs::path& file, const fs::path&, const std::string&) { fs::create_directory(file); },
       " is not a regular file", false, "a folder"},
      {[](const fs::path& file, const fs::path&, const std::string&) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); },
       " is not a regular file", false, "a FIFO, which must not hold start-up either"},
      {[](const fs::path& file, const fs::path&, const std::string& line) {
         put(file, line + "\n", 0644);
         ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
       },
       " belongs to another user", true, "another user's file, readable by all"},
  };
  for (const auto& kind : kinds) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.why);
      if (c.needs_root && !running_as_root()) {
        std::cout << "row left out (needs root to give a file away): " << c.why << "\n";
        continue;
      }
      TempDir home;
      const fs::path dir = fs::path(home.path()) / ".corvalink";
      const fs::path file = dir / kind.name;
      const fs::path target = fs::path(home.path()) / "elsewhere";
      fs::create_directories(dir);
      put(target, kind.stored_line + "\n", 0644);
      c.plant(file, target, kind.stored_line);
      const Entry file_before = entry_of(file);
      const Entry target_before = entry_of(target);

      const OwnerLine got = kind.load(dir.string());
      EXPECT_EQ(got.unstored, file.string() + c.reason);
      EXPECT_FALSE(got.value.empty()) << "a value for this run all the same";
      EXPECT_NE(got.value, kind.stored_line) << "the refused file's line was used";
      EXPECT_EQ(entry_of(file), file_before) << "the refused file was changed";
      EXPECT_EQ(entry_of(target), target_before) << "what the link points at was changed or made";
    }
  }
}

TEST(OwnerLineFile, AFolderThatCannotHoldItSaysWhy) {
  struct Case {
    std::function<fs::path(const fs::path& home)> prepare;  // gives the bridge's folder
    std::function<std::string(const fs::path& home)> reason;
    bool needs_root;
    const char* why;
  };
  const Case cases[] = {
      {[](const fs::path& home) { return home / "nowhere" / ".corvalink"; },
       [](const fs::path& home) { return (home / "nowhere").string() + " does not exist"; }, false,
       "the home is missing: it is not made"},
      {[](const fs::path& home) {
         put(home / ".corvalink", "x", 0644);
         return home / ".corvalink";
       },
       [](const fs::path& home) { return (home / ".corvalink").string() + " is not a folder"; }, false,
       "a file where the folder goes"},
      {[](const fs::path& home) {
         fs::create_directory(home / ".corvalink");
         EXPECT_EQ(::chmod((home / ".corvalink").c_str(), 0755), 0);
         EXPECT_EQ(::chown((home / ".corvalink").c_str(), kOtherUser, kOtherUser), 0);
         return home / ".corvalink";
       },
       [](const fs::path& home) { return (home / ".corvalink").string() + " belongs to another user"; }, true,
       "another user's folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.needs_root && !running_as_root()) {
      std::cout << "row left out (needs root to give a folder away): " << c.why << "\n";
      continue;
    }
    TempDir home;
    const fs::path dir = c.prepare(home.path());
    const Entry before = entry_of(dir);
    for (const auto& load : {load_or_create_pin, load_or_create_live_secret}) {
      const OwnerLine got = load(dir.string());
      EXPECT_EQ(got.unstored, c.reason(home.path()));
      EXPECT_FALSE(got.value.empty());
    }
    EXPECT_EQ(entry_of(dir), before) << "the folder was changed";
  }
  const OwnerLine none = load_or_create_pin(std::nullopt);
  EXPECT_EQ(none.unstored, kNoHomeText);
  EXPECT_EQ(none.path, "");
  EXPECT_EQ(none.value.size(), static_cast<std::size_t>(kPinLength)) << "no home still gives a PIN";
}

// Between the look and the write a link may appear where the new file goes: it is replaced, and
// what it points at is left alone.
TEST(PrivateFile, WriteReplacesALinkInsteadOfFollowingIt) {
  TempDir home;
  const fs::path target = fs::path(home.path()) / "precious";
  const fs::path path = fs::path(home.path()) / "pin.txt";
  put(target, "precious\n", 0644);
  fs::create_symlink(target, path);
  const Entry target_before = entry_of(target);

  const PrivateError error = write_private_file(path.string(), "NEWPIN\n");
  EXPECT_EQ(error.fault, PrivateFault::kNone) << error.path;
  EXPECT_EQ(entry_of(target), target_before);
  const Entry now = entry_of(path);
  EXPECT_TRUE(S_ISREG(now.mode)) << "still a link";
  EXPECT_EQ(now.mode & 07777, 0600u);
  EXPECT_EQ(now.text, "NEWPIN\n");
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(home.path())) ++names;
  EXPECT_EQ(names, 2u) << "nothing but the file and the link's old target is left behind";
}

}  // namespace
