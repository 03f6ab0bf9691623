// A web app file that changes on disk while the bridge runs is served as it is now, from the
// next request on: the bridge keeps files in memory, and what it keeps must never go stale.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/bridge.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Old enough that the bridge keeps the file rather than reading it for each request.
void age(const fs::path& path) { fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1)); }

std::string body_of(int port, const std::string& target) {
  HttpResponse r = http_raw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  return std::to_string(r.status) + " " + r.body;
}

TEST(StaticRevalidation, ChangedFilesAreServedAsTheyAreNow) {
  TempDir dir;
  const fs::path web = fs::path(dir.path()) / "web";
  fs::create_directories(web / ".private");
  write_file(web / "index.html", "<!doctype html>");
  write_file(web / ".private" / "key.js", "secret");
  fs::copy_file(bin_path("corvalink-bridge"), web / "corvalink-bridge");
  fs::permissions(web / "corvalink-bridge", fs::perms::owner_all);
  BridgeOptions o;
  o.executable = (web / "corvalink-bridge").string();
  Bridge bridge(o);

  struct Case {
    const char* why;
    std::function<void(const fs::path&)> change;
    std::string expected;  // status and body of the next GET
  };
  const Case cases[] = {
      {"same size, new bytes, its time stamp put back as it was",
       [](const fs::path& p) {
         const fs::file_time_type was = fs::last_write_time(p);
         write_file(p, "version-B");
         fs::last_write_time(p, was);
       },
       "200 version-B"},
      {"rewritten longer", [](const fs::path& p) { write_file(p, "version-B, longer"); }, "200 version-B, longer"},
      {"replaced by a rename",
       [](const fs::path& p) {
         write_file(p.string() + ".new", "renamed in");
         age(p.string() + ".new");
         fs::rename(p.string() + ".new", p);
       },
       "200 renamed in"},
      {"removed", [](const fs::path& p) { fs::remove(p); }, "404 Not Found"},
      {"replaced by a link into a hidden folder",
       [&web](const fs::path& p) {
         fs::remove(p);
         fs::create_symlink(web / ".private" / "key.js", p);
       },
       "404 Not Found"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string name = "file" + std::to_string(++n) + ".js";
    const fs::path path = web / name;
    write_file(path, "version-A");
    age(path);
    EXPECT_EQ(body_of(bridge.port(), "/" + name), "200 version-A");
    EXPECT_EQ(body_of(bridge.port(), "/" + name), "200 version-A") << "served again, from memory";
    c.change(path);
    EXPECT_EQ(body_of(bridge.port(), "/" + name), c.expected);
  }
}

}  // namespace
