// Jam mode in front of the control routes, for a musician's phone on the LAN (a network
// namespace of the test's own): each class of action refused before Live hears of it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/control_rig.h"
#include "support/lan_namespace.h"

using namespace corvalink;

namespace {

using namespace testsupport;

class PhoneOnTheLan {
 public:
  // The PIN is the one the bridge made in its home folder, as a musician reads it off the Mac.
  PhoneOnTheLan(const LanNamespace& lan, const Bridge& bridge) : lan_(lan), port_(bridge.port()) {
    std::ifstream in(bridge.home() + "/.corvalink/pin.txt");
    std::getline(in, pin_);
  }

  HttpResponse post(const std::string& path, const std::string& body, bool with_pin = true) {
    std::map<std::string, std::string> headers = {{"x-corvalink-client", "drummer"}};
    if (with_pin) headers["x-corvalink-token"] = pin_;
    if (!secret_.empty()) headers["x-corvalink-secret"] = secret_;
    HttpResponse r;
    lan_.run_inside([&] { r = http_request(port_, "POST", path, headers, body, lan_.host_address()); });
    return r;
  }

  // The secret the bridge handed out with the phone's id: without it the id does not stand.
  void keep_secret(const HttpResponse& joined) { secret_ = Json::parse(joined.body).at("secret").as_string_or(""); }

 private:
  const LanNamespace& lan_;
  int port_;
  std::string pin_;
  std::string secret_;
};

TEST(ControlJam, MemberRefusedPerActionClass) {
  std::string why;
  const std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) GTEST_SKIP() << why;
  ControlRig rig;
  PhoneOnTheLan phone(*lan, rig.bridge);

  ASSERT_EQ(phone.post("/api/transport", R"({"action":"play"})", false).status, 401) << "the phone is not on this machine";
  ASSERT_EQ(rig.post("/api/jam", R"({"action":"toggle"})", "").status, 200) << "the Mac starts the jam";
  const HttpResponse joined = phone.post("/api/jam", R"({"action":"join","role":"drums","track_index":0})");
  ASSERT_EQ(joined.status, 200) << joined.body;
  phone.keep_secret(joined);
  while (rig.next_broadcast(std::chrono::milliseconds(300))) {
  }  // the jam's own announcements

  struct Case {
    const char* path;
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"/api/transport", R"({"action":"play"})", "Transport et tempo réservés au Chef d'orchestre"},
      {"/api/scene", R"({"action":"fire","scene_index":1})", "Transport et tempo réservés au Chef d'orchestre"},
      {"/api/track", R"({"action":"mute","track_index":0,"value":true})", "Transport et tempo réservés au Chef d'orchestre"},
      {"/api/browser", R"({"uri":"query:Instruments#Operator","track_index":0})",
       "Transport et tempo réservés au Chef d'orchestre"},
      {"/api/device", R"({"action":"recall_variation","track_index":0,"device_index":0,"variation_index":1})",
       "Effets / Sends non autorisés pour ton rôle"},
      {"/api/device", R"({"action":"delete","track_index":0,"device_index":0})",
       "Action destructive réservée au Chef d'orchestre"},
      {"/api/param", R"({"track_index":0,"device_index":0,"parameter_index":0,"value":0})",
       "Action réservée au Chef d'orchestre"},
      {"/api/drum_pad", R"({"track_index":0,"name":"Mine"})", "Action réservée au Chef d'orchestre"},
      {"/api/clip", R"({"action":"fire","track_index":1,"clip_index":1})", "Piste non autorisée pour ton rôle"},
      {"/api/clip", R"({"action":"delete","track_index":0,"clip_index":0})",
       "Action destructive réservée au Chef d'orchestre"},
      {"/api/automation", R"({"action":"re_enable"})", "Action réservée au Chef d'orchestre"},
      {"/api/arrangement", R"({"action":"seek","time":8})", "Transport et tempo réservés au Chef d'orchestre"},
      {"/api/learn", R"({"action":"arm"})", "Transport et tempo réservés au Chef d'orchestre"},
      {"/api/remote", R"({"action":"vol_up"})", "Action réservée au Chef d'orchestre"},
      {"/api/cleanup", R"({"action":"apply"})", "Action réservée au Chef d'orchestre"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    rig.live_commands();
    const HttpResponse r = phone.post(c.path, c.body);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.body, Json::parse(std::string(R"({"ok":false,"jam_denied":true,"error":")") + c.error + "\"}").dump());
    EXPECT_EQ(rig.live_commands().dump(), "[]") << "Live never hears of it";
    EXPECT_FALSE(rig.next_broadcast(std::chrono::milliseconds(100)));
  }

  // The drummer launches clips on the own track; the admin on the Mac still plays.
  rig.live_commands();
  EXPECT_EQ(phone.post("/api/clip", R"({"action":"fire","track_index":0,"clip_index":1})").status, 200);
  EXPECT_EQ(rig.live_commands().dump(), commands({{"fire_clip", R"({"clip_index":1,"track_index":0})"}}).dump());
  rig.live_commands();
  EXPECT_EQ(rig.post("/api/transport", R"({"action":"play"})", "").status, 200);
  EXPECT_EQ(rig.live_commands().dump(), commands({{"start_playback", "{}"}}).dump());
}

}  // namespace
