// POST /api/remote against the real bridge with a stand-in osascript first on PATH: the exact
// statements each action runs, the journal on success, the Accessibility answer on failure,
// and unknown actions running nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "support/bridge.h"
#include "support/fake_tools/fake_osascript.h"

using namespace corvalink;

namespace {

using namespace testsupport;

using Statements = std::vector<std::string>;

// What osascript receives: "-e" before each statement.
std::vector<std::string> argv_of(const Statements& statements) {
  std::vector<std::string> argv;
  for (const auto& s : statements) {
    argv.push_back("-e");
    argv.push_back(s);
  }
  return argv;
}

Statements in_live(const std::string& keys) {
  return {R"(tell application id "com.ableton.live" to activate)", "delay 0.12",
          R"(tell application "System Events" to )" + keys};
}

Json journal_of(Bridge& b) { return Json::parse(b.get("/api/journal").body).at("entries"); }

TEST(RemoteRoute, EachActionRunsItsOwnStatements) {
  FakeOsascript osascript;
  Bridge bridge(BridgeOptions{osascript.env(0)});
  struct Case {
    const char* action;
    Statements statements;
  };
  const Case cases[] = {
      {"save", in_live(R"(keystroke "s" using {command down})")},
      {"save_as", in_live(R"(keystroke "s" using {command down, shift down})")},
      {"new_set", in_live(R"(keystroke "n" using {command down})")},
      {"consolidate", in_live(R"(keystroke "j" using {command down})")},
      {"split", in_live(R"(keystroke "e" using {command down})")},
      {"group", in_live(R"(keystroke "g" using {command down})")},
      {"reverse", in_live(R"(keystroke "r")")},
      {"dup_time", in_live(R"(keystroke "d" using {command down, shift down})")},
      {"freeze", in_live(R"(keystroke "f" using {command down, option down, shift down})")},
      {"export_audio", in_live(R"(keystroke "r" using {command down, shift down})")},
      {"toggle_view", in_live("key code 48")},
      {"focus_live", {R"(tell application id "com.ableton.live" to activate)"}},
      {"switch_app", {R"(tell application "System Events" to key code 48 using {command down})"}},
      {"vol_down", {"set v to output volume of (get volume settings)", "set volume output volume (v - 10)"}},
      {"vol_up", {"set v to output volume of (get volume settings)", "set volume output volume (v + 10)"}},
      {"vol_mute", {"set m to output muted of (get volume settings)", "set volume output muted (not m)"}},
      {"media_toggle",
       {R"(if application "Spotify" is running then tell application "Spotify" to playpause)",
        R"(if application "Music" is running then tell application "Music" to playpause)"}},
      {"key_tab", {R"(tell application "System Events" to key code 48)"}},
      {"key_enter", {R"(tell application "System Events" to key code 36)"}},
      {"key_esc", {R"(tell application "System Events" to key code 53)"}},
      {"key_dont_save", {R"(tell application "System Events" to keystroke "d" using {command down})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const HttpResponse r = bridge.post("/api/remote", std::string(R"({"action":")") + c.action + "\"}");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, std::string(R"({"ok":true,"result":{"action":")") + c.action + R"(","done":true}})");
    ASSERT_FALSE(osascript.runs().empty());
    EXPECT_EQ(osascript.runs().back(), argv_of(c.statements));
    const Json entry = journal_of(bridge).get_array().back();
    EXPECT_EQ(entry.at("kind"), Json("remote"));
    EXPECT_EQ(entry.at("label"), Json(std::string("Télécommande Mac : ") + c.action));
    EXPECT_EQ(entry.at("detail"), Json(""));
  }
  EXPECT_EQ(osascript.runs().size(), std::size(cases)) << "one run per request";
}

TEST(RemoteRoute, RefusalsRunNothingOrJournalNothing) {
  FakeOsascript osascript;
  Bridge bridge(BridgeOptions{osascript.env(1)});
  struct Case {
    const char* why;
    const char* body;
    int status;
    const char* error;
    std::size_t runs;
  };
  const Case cases[] = {
      {"upper case is another name", R"({"action":"SAVE"})", 400, "Action télécommande inconnue", 0},
      {"no action", R"({})", 400, "Action télécommande inconnue", 0},
      {"an action that is not text", R"({"action":["save"]})", 400, "Action télécommande inconnue", 0},
      {"a command line is never built from the request", R"({"action":"save'; touch /tmp/x; '"})", 400,
       "Action télécommande inconnue", 0},
      {"osascript fails", R"({"action":"vol_up"})", 500,
       "Autorise Accessibilité macOS pour Corvalink (corvalink-bridge) dans Réglages Système → Confidentialité et "
       "sécurité → Accessibilité",
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::size_t before = osascript.runs().size();
    const HttpResponse r = bridge.post("/api/remote", c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(Json::parse(r.body).at("error"), Json(c.error));
    EXPECT_EQ(osascript.runs().size() - before, c.runs);
  }
  EXPECT_EQ(journal_of(bridge).size(), 0u);
}

// The bridge built for Windows types Live's shortcuts itself: with no window of Live to type into
// it says so, Mac-only actions say that they are, and nothing is journalled as done.
TEST(RemoteRoute, OnWindowsShortcutsNeedLiveAndMacActionsSaySo) {
  if (!bridge_is_windows()) GTEST_SKIP() << "the bridge built here types through osascript";
  Bridge bridge;
  struct Case {
    const char* path;
    const char* action;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"/api/remote", "save", 503, "Fenêtre de Live introuvable : ouvre Live puis réessaie"},
      {"/api/remote", "focus_live", 503, "Fenêtre de Live introuvable : ouvre Live puis réessaie"},
      {"/api/transport", "new_set", 503, "Fenêtre de Live introuvable : ouvre Live puis réessaie"},
      {"/api/remote", "vol_up", 501, "not available on Windows"},
      {"/api/remote", "media_toggle", 501, "not available on Windows"},
      {"/api/remote", "key_dont_save", 501, "not available on Windows"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const HttpResponse r = bridge.post(c.path, std::string(R"({"action":")") + c.action + "\"}");
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(Json::parse(r.body).at("error"), Json(c.error));
  }
  EXPECT_EQ(journal_of(bridge).size(), 0u);
}

}  // namespace
