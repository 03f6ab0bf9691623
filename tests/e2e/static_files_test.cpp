// End-to-end checks of the web-app file server and the built-in manifest and icon, against a
// web root of our own: the bridge is copied next to a fixture index.html, which makes that folder
// its web root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "support/bridge.h"



namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// A bridge started from a copied executable is sent hand-written HTTP requests, and status,
// headers and body are compared with what was put on disk. The main suite builds one folder tree
// and one bridge, shared by its tests through static pointers, so those tests must leave the tree
// as it is. Its files come in two kinds: those to be served, and those that exist but must be
// refused, which shows that a 404 comes from a rule and not from a missing file. Two further tests
// run bridges of their own, because they need a locked folder or a folder without the app.
constexpr const char* kIndex = "<!doctype html><title>fixture</title>";
// Compared byte for byte, so the alphabetical order of the keys matters. The three escaped bytes
// are the UTF-8 form of a dash.
constexpr const char* kManifest =
    "{\"background_color\":\"#0c0c0e\",\"display\":\"fullscreen\",\"icons\":[{\"sizes\":\"512x512\","
    "\"src\":\"/icon.png\",\"type\":\"image/png\"}],\"name\":\"Corvalink \xE2\x80\x94 Studio Console\","
    "\"orientation\":\"landscape\",\"short_name\":\"Corvalink\",\"start_url\":\"/\",\"theme_color\":\"#141418\"}";
// The icon test also states this text's length as the literal 489, so a change to the drawing
// means changing the numbers there too.
constexpr const char* kIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 100 100\">"
    "<rect width=\"100\" height=\"100\" rx=\"22\" fill=\"#d74e5a\"/>"
    "<rect x=\"22\" y=\"19.25\" width=\"56\" height=\"5.5\" fill=\"#000\"/>"
    "<rect x=\"22\" y=\"75.25\" width=\"56\" height=\"5.5\" fill=\"#000\"/>"
    "<rect x=\"19.25\" y=\"22\" width=\"5.5\" height=\"56\" fill=\"#000\"/>"
    "<rect x=\"75.25\" y=\"22\" width=\"5.5\" height=\"56\" fill=\"#000\"/>"
    "<rect x=\"22\" y=\"46.333\" width=\"56\" height=\"7.333\" fill=\"#000\"/>"
    "<rect x=\"46.333\" y=\"22\" width=\"7.333\" height=\"56\" fill=\"#000\"/>"
    "</svg>";

void write_file(const fs::path& path, const std::string& content) {
  // Creates the missing parent folders, so callers can name a file in a subfolder straight away.
  fs::create_directories(path.parent_path());
  // The unnamed stream is closed at the end of this statement, so the content is written out
  // before the function returns. Binary mode keeps line ends as they are.
  std::ofstream(path, std::ios::binary) << content;
}

// Bytes a text reader would mangle: NUL, CR LF, a would-be head terminator, high bytes.
std::string binary_bytes(std::size_t size) {
  std::string s = std::string("\x89PNG\r\n\x1a\n\0\r\n\r\n", 12);
  // The filler depends on the position alone, so a second call with the same size gives the
  // expected body for a file written earlier. As 131 is odd, 256 consecutive positions run through
  // all 256 byte values; position 12, for example, gives 1572 & 0xFF = 36.
  for (std::size_t i = s.size(); i < size; ++i) s += static_cast<char>((i * 131) & 0xFF);
  return s;
}

// The target goes into the request line as it stands, with no escaping or tidying, which the
// refusal table relies on for its dots, backslash and NUL. Any extra header must bring its own CR
// LF, because the next one added here closes the head.
HttpResponse get(int port, const std::string& target, const std::string& headers = "") {
  return http_raw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
}

// <tmp>/web is the web root; <tmp>/web-private and <tmp>/outside.html lie beside it.
class StaticFiles : public ::testing::Test {
 protected:
  // googletest calls this once before the suite's first test. The tree is complete before the
  // bridge starts.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const fs::path top = dir_->path();
    const fs::path web = top / "web";
    fs::create_directories(web);
    fs::copy_file(bin_path("corvalink-bridge"), web / "corvalink-bridge");
    // Replaces the mode with read, write and execute for the owner, so the copy can be started.
    fs::permissions(web / "corvalink-bridge", fs::perms::owner_all);

    write_file(web / "index.html", kIndex);
    write_file(web / "app.JS", "console.log(1);");
    write_file(web / "style.css", "body{}");
    write_file(web / "my page.html", "spaced");
    write_file(web / "data.json", "{\"a\":1}");
    write_file(web / "favicon.ico", binary_bytes(64));
    write_file(web / "icon.png", binary_bytes(300));
    // 3145745 bytes, an odd number, so sending in blocks of a power of two ends with a partly
    // filled block.
    write_file(web / "img" / "logo.png", binary_bytes(3 * 1024 * 1024 + 17));
    write_file(web / "img" / "pic.svg", "<svg/>");
    write_file(web / "sub" / "real.html", "inside");
    write_file(web / "sub" / "Page.HTML", "upper");
    // A decoy, like icon.svg below: its content differs from the built-in answer, so a reply taken
    // from disk would be noticed.
    write_file(web / "manifest.json", "{\"from\":\"disk\"}");
    write_file(web / "icon.svg", "<svg>disk</svg>");
    write_file(web / "readme.txt", "text");
    write_file(web / "LICENSE", "text");
    // From here on come files that exist inside the root and must still be refused.
    write_file(web / ".hidden.css", "hidden");
    write_file(web / "sub" / ".git" / "config.json", "{}");
    write_file(web / "sub" / ".env.json", "{}");
    write_file(web / ".secret" / "key.json", "{}");
    write_file(web / "a" / "..b.css", "dots");
    // The C++ escape stands for one backslash, which is an ordinary character in a POSIX file
    // name.
    write_file(web / "back\\slash.css", "backslash");
    write_file(top / "secret.html", "secret");
    write_file(top / "outside.html", "outside");
    // The folder's name begins with the root's own name, so a check that merely compares path
    // prefixes as text would take it for part of the root.
    write_file(top / "web-private" / "x.html", "private");
    ::mkfifo((web / "fifo.html").c_str(), 0644);
    // A relative link target is resolved from the folder holding the link, so this one leads out
    // of the root.
    fs::create_symlink("../web-private/x.html", web / "link.html");
    fs::create_symlink("../outside.html", web / "out.html");
    fs::create_symlink("../web-private", web / "dirlink");
    fs::create_symlink("sub/real.html", web / "inner.html");
    // The target lies inside the root, so a test for leaving the root does not catch it; the
    // hidden folder shows only after the link is resolved.
    fs::create_symlink(".secret/key.json", web / "peek.json");
    // The counterpart to the links that lead out: an absolute target is fine as long as it ends up
    // inside the root.
    fs::create_symlink(top / "web" / "sub" / "real.html", web / "absolute-inner.html");

    BridgeOptions o;
    o.executable = (web / "corvalink-bridge").string();
    bridge_ = new Bridge(o);
  }
  // The bridge goes first, since it runs from the folder that is removed next.
  static void TearDownTestSuite() {
    delete bridge_;
    delete dir_;
    bridge_ = nullptr;
    dir_ = nullptr;
  }

  static int port() { return bridge_->port(); }
  static fs::path web() { return fs::path(dir_->path()) / "web"; }

  // googletest creates a new fixture object for each test, so what the tests share has to be
  // static.
  static TempDir* dir_;
  static Bridge* bridge_;
};

TempDir* StaticFiles::dir_ = nullptr;
Bridge* StaticFiles::bridge_ = nullptr;

TEST_F(StaticFiles, WebRootIsTheExecutablesFolder) {
  // The path is made canonical because the temporary folder may itself be reached through a
  // symlink. The closing bracket ends the match, so a longer path starting with the root does not
  // pass.
  EXPECT_NE(bridge_->ready_line().find(", root=" + fs::canonical(web()).string() + ")"), std::string::npos)
      << bridge_->ready_line();
}

TEST_F(StaticFiles, ServesFilesWithTheirTypes) {
  struct Case {
    // The complete request text rather than a path, so that a row can also send a target without
    // its leading slash.
    std::string request;
    std::string type;
    std::string body;
    const char* why;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", "text/html; charset=utf-8", kIndex, "the root serves index.html"},
      {"GET ?x=1 HTTP/1.1\r\n\r\n", "text/html; charset=utf-8", kIndex, "so does the empty path"},
      {"GET /index.html?x=1 HTTP/1.1\r\n\r\n", "text/html; charset=utf-8", kIndex, "query split off"},
      {"GET /app.JS HTTP/1.1\r\n\r\n", "application/javascript; charset=utf-8", "console.log(1);",
       "extension compared in lower case"},
      {"GET /sub/Page.HTML HTTP/1.1\r\n\r\n", "text/html; charset=utf-8", "upper", "upper-case .HTML"},
      {"GET /style.css HTTP/1.1\r\n\r\n", "text/css; charset=utf-8", "body{}", "style sheet"},
      {"GET /data.json HTTP/1.1\r\n\r\n", "application/json; charset=utf-8", "{\"a\":1}", "JSON file"},
      {"GET /img/pic.svg HTTP/1.1\r\n\r\n", "image/svg+xml", "<svg/>", "SVG in a subfolder"},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", "image/x-icon", binary_bytes(64), "binary icon"},
      {"GET /icon.png HTTP/1.1\r\n\r\n", "image/png", binary_bytes(300), "the manifest's icon comes from disk"},
      {"GET /img/logo.png HTTP/1.1\r\n\r\n", "image/png", binary_bytes(3 * 1024 * 1024 + 17),
       "a file of several MiB arrives whole"},
      {"GET /inner.html HTTP/1.1\r\n\r\n", "text/html; charset=utf-8", "inside", "symlink to a file inside the root"},
      {"GET /absolute-inner.html HTTP/1.1\r\n\r\n", "text/html; charset=utf-8", "inside",
       "absolute symlink into the root"},
      {"GET /my%20page.html HTTP/1.1\r\n\r\n", "text/html; charset=utf-8", "spaced", "a percent-encoded space"},
      {"GET /%73ub/real.html HTTP/1.1\r\n\r\n", "text/html; charset=utf-8", "inside", "any byte may be encoded"},
  };
  // The expected body gives the expected length as well, so a row fails if either the header or
  // the bytes are wrong.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    HttpResponse r = http_raw(port(), c.request);
    EXPECT_EQ(r.status, 200) << r.raw.substr(0, 200);
    EXPECT_EQ(r.header("content-type"), c.type);
    EXPECT_EQ(r.header("content-length"), std::to_string(c.body.size()));
    // Compared as a bool on purpose: EXPECT_EQ would print both bodies on failure, and one of them
    // is several MiB of binary data.
    EXPECT_TRUE(r.body == c.body) << "body differs; " << r.body.size() << " bytes";
  }
}

TEST_F(StaticFiles, RefusesWhatIsNotAnAppFile) {
  // The folder's path starts with a slash of its own, so the target starts with two. With one
  // removed the rest is still absolute, and joining an absolute std::filesystem path to the root
  // discards the root.
  const std::string absolute_outside = "/" + (fs::path(dir_->path()) / "secret.html").string();
  struct Case {
    std::string target;
    const char* why;
  };
  // The encoded form of the root's path drops its first character because %2F stands in for that
  // slash. The last row gives its length, 11 + 1 + 4 = 16, since a plain literal would end at the
  // NUL.
  const Case cases[] = {
      {"/../secret.html", "parent step"},
      {"/a/..b.css", "any two dots, even inside a name (the file exists)"},
      {"/.hidden.css", "leading dot (the file exists)"},
      {"/sub/.git/config.json", "a hidden folder further down (the file exists)"},
      {"/sub/.env.json", "a hidden file further down (the file exists)"},
      {"/peek.json", "a symlink into a hidden folder of the root"},
      {"/back\\slash.css", "backslash (the file exists under that name)"},
      {"/%2e%2e/secret.html", "a parent step, percent-encoded"},
      {"/%2Esecret/key.json", "a hidden folder, percent-encoded"},
      {"/index.html%00.png", "a NUL byte, percent-encoded"},
      {"/my+page.html", "a plus is no space in a path"},
      {"/my%2page.html", "a broken escape"},
      {"/index.html%", "an escape cut short"},
      {"/" + fs::canonical(web()).string() + "/index.html", "the web root's absolute path, which it would reveal"},
      {"/%2F" + fs::canonical(web()).string().substr(1) + "/index.html", "the same, percent-encoded"},
      {absolute_outside, "an absolute path after the first slash"},
      {"/img/", "a folder"},
      {"/img", "a folder without its slash"},
      {"/sub/", "a folder is never answered with an index"},
      {"/readme.txt", "extension outside the table (the file exists)"},
      {"/LICENSE", "no extension (the file exists)"},
      {"/missing.html", "no such file"},
      {"/fifo.html", "not a regular file"},
      {"/link.html", "symlink into a sibling folder whose name extends the root's"},
      {"/dirlink/x.html", "through a symlinked folder into the sibling"},
      {"/out.html", "symlink to a file beside the root"},
      {"/api", "not under /api/, so a file name like any other"},
      {std::string("/index.html\0.png", 16), "a NUL byte would serve index.html as an image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why + std::string(": ") + c.target);
    // Status, type and body are the same for the whole table, so an answer does not tell a refused
    // file from a missing one.
    HttpResponse r = get(port(), c.target);
    EXPECT_EQ(r.status, 404) << r.raw.substr(0, 200);
    EXPECT_EQ(r.reason, "Not Found");
    EXPECT_EQ(r.header("content-type"), "text/plain");
    EXPECT_EQ(r.body, "Not Found");

    HttpResponse h = http_raw(port(), "HEAD " + c.target + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(h.status, 404);
    // The length of "Not Found": HEAD announces the size a GET would send, but sends no body.
    EXPECT_EQ(h.header("content-length"), "9");
    EXPECT_EQ(h.body, "");
  }
  // Asked after the table, to show that none of the odd requests has stopped the bridge.
  EXPECT_EQ(get(port(), "/index.html").status, 200) << "still serving";
}

TEST_F(StaticFiles, AllowedOriginGetsCorsHeadersOnFiles) {
  HttpResponse ok = get(port(), "/style.css", "Origin: http://10.0.0.5\r\n");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.header("access-control-allow-origin"), "http://10.0.0.5");
  HttpResponse missing = get(port(), "/nope.css", "Origin: http://10.0.0.5\r\n");
  EXPECT_EQ(missing.status, 404);
  // The 404 carries the header too; without it a browser would hide the status from the page that
  // asked.
  EXPECT_EQ(missing.header("access-control-allow-origin"), "http://10.0.0.5");
  HttpResponse foreign = get(port(), "/style.css", "Origin: https://evil.example.com\r\n");
  // A foreign origin still gets the file. What is missing is the header, and it is the browser
  // that then keeps the answer from the page.
  EXPECT_EQ(foreign.status, 200);
  EXPECT_FALSE(foreign.has_header("access-control-allow-origin"));
}

TEST_F(StaticFiles, ManifestIsBuiltInEvenWithAFileOfThatName) {
  HttpResponse r = get(port(), "/manifest.json");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.body, kManifest);

  HttpResponse h = http_raw(port(), "HEAD /manifest.json HTTP/1.1\r\n\r\n");
  EXPECT_EQ(h.status, 200);
  // Content-Length counts bytes, as std::string::size does, so the dash in the name counts as
  // three.
  EXPECT_EQ(h.header("content-length"), std::to_string(std::string(kManifest).size()));
  EXPECT_EQ(h.body, "");

  HttpResponse q = get(port(), "/manifest.json?v=2");
  EXPECT_EQ(q.body, kManifest) << "the query is split off first";
}

TEST_F(StaticFiles, IconIsBuiltInEvenWithAFileOfThatName) {
  // HEAD is sent before any GET in this test, so type and length are seen to be right without the
  // body having been requested.
  HttpResponse h = http_raw(port(), "HEAD /icon.svg HTTP/1.1\r\n\r\n");
  EXPECT_EQ(h.status, 200);
  EXPECT_EQ(h.header("content-type"), "image/svg+xml");
  EXPECT_EQ(h.header("content-length"), "489");
  EXPECT_EQ(h.body, "");

  HttpResponse g = get(port(), "/icon.svg");
  EXPECT_EQ(g.status, 200);
  // The size is asserted before the content, so a body cut short is reported as a length.
  ASSERT_EQ(g.body.size(), 489u);
  EXPECT_EQ(g.body.rfind("<svg xmlns=", 0), 0u);
  EXPECT_EQ(g.body, kIcon);
}

TEST_F(StaticFiles, PostToAssetsGoesThroughThePostPipeline) {
  for (const char* path : {"/manifest.json", "/icon.svg", "/index.html", "/"}) {
    SCOPED_TRACE(path);
    // A well-formed body passes the parser, and the 404 then comes from routing: none of these
    // paths accepts POST, though GET serves them.
    HttpResponse r = http_raw(port(), "POST " + std::string(path) + " HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.header("content-type"), "text/plain");
    EXPECT_EQ(r.body, "Not Found");
    // The announced length matches the single byte sent, so the 400 is about the unfinished JSON
    // and not about a body still awaited.
    HttpResponse bad = http_raw(port(), "POST " + std::string(path) + " HTTP/1.1\r\nContent-Length: 1\r\n\r\n[");
    EXPECT_EQ(bad.status, 400) << "the body is parsed before routing";
  }
}

// Needs permission bits to bite, which they do not for root.
TEST(StaticFilesPermissions, UnsearchableFolderIsRefusedAndServingGoesOn) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not restrict root";
  TempDir dir;
  const fs::path web = fs::path(dir.path()) / "web";
  write_file(web / "index.html", kIndex);
  write_file(web / "locked" / "page.html", "locked");
  fs::copy_file(bin_path("corvalink-bridge"), web / "corvalink-bridge");
  fs::permissions(web / "corvalink-bridge", fs::perms::owner_all);
  BridgeOptions o;
  o.executable = (web / "corvalink-bridge").string();
  // Started while the folder can still be entered; its mode is taken away afterwards, with the
  // bridge already running.
  Bridge b(o);
  ::chmod((web / "locked").c_str(), 0);
  // With mode 0, lookups inside the folder fail with a permission error rather than "no such
  // file". An existing file, a missing one and the folder itself must still give the same 404.
  for (const char* target : {"/locked/page.html", "/locked/missing.html", "/locked/"}) {
    SCOPED_TRACE(target);
    HttpResponse r = get(b.port(), target);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "Not Found");
  }
  // A file outside the locked folder shows that the permission error stayed within its own
  // request.
  EXPECT_EQ(get(b.port(), "/index.html").status, 200);
  ::chmod((web / "locked").c_str(), 0700);  // so that the folder can be removed
}

// Started from a folder without the app (a home folder, say), the bridge serves none of that
// folder's files: "/" is a built-in page saying the app is missing, the manifest and icon stay.
TEST(StaticFilesWithoutWebApp, WorkingDirectoryIsNotServed) {
  TempDir top;
  // The executable's folder gets no index.html and neither does the home folder, so there is no
  // app to be found in either.
  const fs::path bin = fs::path(top.path()) / "opt" / "bin";
  const fs::path home = fs::path(top.path()) / "home";
  fs::create_directories(bin);
  fs::copy_file(bin_path("corvalink-bridge"), bin / "corvalink-bridge");
  fs::permissions(bin / "corvalink-bridge", fs::perms::owner_all);
  write_file(home / "notes.html", "private notes");
  write_file(home / "data.json", "{}");
  write_file(home / ".ssh" / "id.json", "{}");

  // Process is used directly, as this test sets the working directory and the whole environment
  // itself.
  ProcessOptions o;
  o.path = (bin / "corvalink-bridge").string();
  o.cwd = home.string();
  // HOME points into the temporary tree, away from the real home folder. Port 0 lets the system
  // choose a free port, so runs do not collide.
  o.env = {{"HOME", home.string()}, {"CORVALINK_PORT", "0"}, {"CORVALINK_NO_BONJOUR", "1"},
           {"CORVALINK_NO_MIDI", "1"}, {"CORVALINK_NO_UDP_PUSH", "1"}};
  Process p(o);
  const auto line = p.wait_for_stdout(" ready on ");
  ASSERT_TRUE(line.has_value()) << p.stderr_text();
  // The port is known only once the bridge has announced it, so the ready line has to be awaited
  // first.
  const int port = port_from_ready_line(*line);

  struct Case {
    std::string target;
    int status;
    const char* why;
  };
  // The first three files exist in the working directory, so their 404 means that the folder is
  // not served.
  const Case cases[] = {
      {"/notes.html", 404, "a page in the working directory"},
      {"/data.json", 404, "a data file in the working directory"},
      {"/.ssh/id.json", 404, "a hidden folder of the working directory"},
      {"/manifest.json", 200, "the built-in manifest"},
      {"/icon.svg", 200, "the built-in icon"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(get(port, c.target).status, c.status);
  }
  for (const char* target : {"/", "/index.html"}) {
    SCOPED_TRACE(target);
    HttpResponse page = get(port, target);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
    // Looks for one phrase of the built-in page, so the rest of its markup can change without
    // breaking the test.
    EXPECT_NE(page.body.find("Application web introuvable"), std::string::npos) << page.body;
  }
}

}  // namespace
