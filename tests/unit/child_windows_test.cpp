// Windows children: exit statuses, arguments that arrive as they were given, the standard handles
// and no other reaching the child, stopping the advertisement's tools, and finding them on PATH.
// The helper program tests/windows/argv_dump sits beside this executable.
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/child.h"
#include "platform/mdns_command.h"
#include "platform/mdns_spawn.h"
#include "platform/windows/wide_text.h"

using namespace corvalink;

namespace {

std::filesystem::path own_folder() {
  std::wstring name(MAX_PATH, L'\0');
  name.resize(GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
  return std::filesystem::path(name).parent_path();
}

const std::string kArgvDump = win::narrow((own_folder() / L"argv_dump.exe").wstring());

// A folder of its own under the temporary folder, removed at the end of the test.
class TempFolder {
 public:
  TempFolder() : path_(std::filesystem::temp_directory_path() / ("corvalink-child-" + std::to_string(GetCurrentProcessId()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return win::narrow((path_ / win::widen(name)).wstring()); }

 private:
  std::filesystem::path path_;
};

TEST(WindowsChild, ExitStatus) {
  const struct {
    const char* code;
    int status;
  } cases[] = {
      {"0", 0},
      {"7", 7},
      {"-1073741819", -1},  // 0xC0000005, an access violation: no normal exit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // No path: cmd is found by Windows' own search.
    EXPECT_EQ(wait_child(start_child({{"cmd", "/c", "exit", c.code}, ""})), c.status);
  }
}

TEST(WindowsChild, UnknownChildren) {
  EXPECT_EQ(start_child({{"corvalink-no-such-program"}, ""}), -1);
  EXPECT_EQ(start_child({{}, "cmd.exe"}), -1) << "no argv[0]";
  EXPECT_EQ(wait_child(-1), -1);
  EXPECT_EQ(wait_child(0x7FFFFFF0), -1) << "never started";
  const pid_t pid = start_child({{"cmd", "/c", "exit", "0"}, ""});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_child(pid), 0);
  EXPECT_EQ(wait_child(pid), -1) << "reaped already";
  EXPECT_TRUE(mdns_child_gone(pid));
}

TEST(WindowsChild, ArgumentsArriveIntact) {
  const TempFolder tmp;
  const std::string out = tmp / "argv.txt";
  const std::vector<std::string> argv = {
      "program with space", "plain", "", "two words", "tab\there", "\"quoted\"", R"(back\slash)",
      R"(trailing\)", R"(C:\my dir\)", R"(a\"b)", R"(\\server\share)", "\xC3\xA9t\xC3\xA9",  // été
  };
  std::vector<std::string> with_out = argv;
  with_out.push_back(out);
  ASSERT_EQ(wait_child(start_child({with_out, kArgvDump})), 0);
  std::ifstream file(std::filesystem::path(win::widen(out)), std::ios::binary);
  std::vector<std::string> got;
  for (std::string line; std::getline(file, line);) got.push_back(line);
  EXPECT_EQ(got, argv);
}

TEST(WindowsChild, WritesToTheBridgesOutput) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));  // not inheritable, as a log file need not be
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, write_end);
  const int status = wait_child(start_child({{"cmd", "/c", "echo", "reached"}, ""}));
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(write_end);
  EXPECT_EQ(status, 0);
  std::string got(64, '\0');
  DWORD n = 0;
  ReadFile(read_end, got.data(), static_cast<DWORD>(got.size()), &n, nullptr);
  got.resize(n);
  EXPECT_EQ(got, "reached\r\n");
  CloseHandle(read_end);
}

TEST(WindowsChild, ToolInheritsNoOtherHandleAndStops) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};  // like a socket: inheritable
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
  const pid_t pid = spawn_mdns_tool({kArgvDump, {"argv_dump", "--wait"}});
  ASSERT_GT(pid, 0);
  CloseHandle(write_end);
  DWORD available = 0;
  EXPECT_FALSE(PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) << "the child holds the pipe";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  CloseHandle(read_end);

  const HANDLE own = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(pid));
  ASSERT_TRUE(own);
  BOOL in_job = FALSE;
  EXPECT_TRUE(IsProcessInJob(own, nullptr, &in_job) && in_job) << "it would outlive the bridge";
  EXPECT_FALSE(mdns_child_gone(pid)) << "it waits until it is ended";
  terminate_mdns_children({pid, -1});
  EXPECT_EQ(WaitForSingleObject(own, 30000), WAIT_OBJECT_0) << "still running";
  CloseHandle(own);
}

// Restores PATH at the end.
class WindowsToolPath : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_.resize(32767);
    saved_.resize(GetEnvironmentVariableW(L"PATH", saved_.data(), static_cast<DWORD>(saved_.size())));
  }
  void TearDown() override { SetEnvironmentVariableW(L"PATH", saved_.c_str()); }
  std::wstring saved_;
};

TEST_F(WindowsToolPath, SemicolonsQuotesAndTheExeSuffix) {
  const TempFolder tmp;
  std::filesystem::create_directories(win::widen(tmp / "a\\dns-sd.exe"));  // a folder of that name
  std::filesystem::create_directories(win::widen(tmp / "b"));
  std::ofstream(std::filesystem::path(win::widen(tmp / "b\\dns-sd"))) << "";  // not a program's name
  std::filesystem::create_directories(win::widen(tmp / "c d"));
  const std::string good = tmp / "c d\\dns-sd.exe";
  std::ofstream(std::filesystem::path(win::widen(good))) << "";
  const struct {
    std::string path;
    std::optional<std::string> found;
    const char* why;
  } cases[] = {
      {tmp / "a" + ";" + tmp / "b" + ";;\"" + tmp / "c d" + "\"", good, "passes over a folder, a name without .exe and an empty entry"},
      {tmp / "c d" + "\\", good, "a trailing backslash"},
      {tmp / "a" + ";" + tmp / "b", std::nullopt, "nothing usable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", win::widen(c.path).c_str()));
    EXPECT_EQ(find_tool_on_path("dns-sd"), c.found);
  }
}

}  // namespace
#endif
