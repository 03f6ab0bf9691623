// Jam permission decision, admin test, track test and role defaults, against a jam state of the
// fixture's own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "jam/jam.h"
#include "jam/jam_state.h"

using namespace corvalink;

namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

Json parse(const char* text) { return Json::parse(text); }

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class JamDecision : public ::testing::Test {
 protected:
  JamState& jam() { return *state_; }
  void reset() { state_ = std::make_unique<JamState>(); }

  void set_state(bool enabled, bool frozen, const std::string& admin_id) {
    jam().edit([&](JamTable& t) {
      t.jam_enabled = enabled;
      t.jam_frozen = frozen;
      t.jam_admin_id = admin_id;
    });
  }
  void put(const std::string& id, Json record) {
    jam().edit([&](JamTable& t) { t.jam_assignments[id] = std::move(record); });
  }
  Json member(const std::string& id) {
    return jam().read([&](const JamTable& t) { return t.jam_assignments.at(id); });
  }

 private:
  std::unique_ptr<JamState> state_ = std::make_unique<JamState>();
};

constexpr const char* kFrozen = "Jam en pause (Gel global par le Chef d'orchestre)";
constexpr const char* kNotMember = "Participant non inscrit dans le tableau Jam";
constexpr const char* kMuted = "Participant en pause ou coupé par le Chef d'orchestre";
constexpr const char* kDestructive = "Action destructive réservée au Chef d'orchestre";
constexpr const char* kTransport = "Transport et tempo réservés au Chef d'orchestre";
constexpr const char* kClips = "Lancement de clips non autorisé pour ton rôle";
constexpr const char* kTrack = "Piste non autorisée pour ton rôle";
constexpr const char* kMixer = "Mixeur non autorisé pour ton rôle";
constexpr const char* kFx = "Effets / Sends non autorisés pour ton rôle";
constexpr const char* kFxTrack = "Piste FX non autorisée pour ton rôle";
constexpr const char* kKeys = "Clavier / Pads non autorisés pour ton rôle";
constexpr const char* kAdminOnly = "Action réservée au Chef d'orchestre";

TEST_F(JamDecision, Table) {
  // The requester "m" is registered with `role` (none when null) on track `own_track`, with
  // `tracks` replacing its track list when given. The jam admin id is "chef".
  struct Case {
    const char* why;
    bool enabled;
    bool frozen;
    const char* cid;
    bool loopback;
    const char* role;
    int own_track;
    std::optional<std::vector<int>> tracks;
    bool muted;
    const char* cls;
    int track;
    bool destructive;
    const char* expect;
    bool admin;
  };
  using V = std::vector<int>;
  const Case cases[] = {
      // Jam mode off: everything passes, the admin test is still reported.
      {"off: unregistered LAN client may do anything", false, false, "x", false, nullptr, -1, {}, false, "admin", 3, true, "", false},
      {"off: a muted member is not checked", false, false, "m", false, "drums", 0, {}, true, "transport", -1, true, "", false},
      {"off: the admin id reports admin", false, false, "chef", false, nullptr, -1, {}, false, "clip", 0, false, "", true},
      {"off: loopback without id reports admin", false, false, "", true, nullptr, -1, {}, false, "clip", 0, false, "", true},
      // The admin test.
      {"admin id passes even unregistered", true, true, "chef", false, nullptr, -1, {}, false, "admin", -1, true, "", true},
      {"loopback without id is admin", true, false, "", true, nullptr, -1, {}, false, "admin", -1, true, "", true},
      {"loopback with an unknown id is admin", true, false, "x", true, nullptr, -1, {}, false, "admin", -1, true, "", true},
      {"loopback with a non-admin record is not admin", true, false, "m", true, "drums", 0, {}, false, "transport", -1, false, kTransport, false},
      {"a member with role admin is admin", true, true, "m", false, "admin", -1, {}, true, "admin", 9, true, "", true},
      {"role Admin is not admin", true, false, "m", false, "Admin", -1, {}, false, "admin", -1, false, kAdminOnly, false},
      {"LAN without id is not registered", true, false, "", false, nullptr, -1, {}, false, "clip", -1, false, kNotMember, false},
      {"LAN unknown id is not registered", true, false, "x", false, nullptr, -1, {}, false, "clip", -1, false, kNotMember, false},
      // Order: frozen before membership, membership before muted, muted before destructive.
      {"frozen beats not registered", true, true, "x", false, nullptr, -1, {}, false, "clip", -1, false, kFrozen, false},
      {"frozen refuses a member with the right", true, true, "m", false, "public", 0, {}, false, "clip", 0, false, kFrozen, false},
      {"muted beats destructive", true, false, "m", false, "public", 0, {}, true, "clip", 0, true, kMuted, false},
      {"role frozen counts as muted", true, false, "m", false, "frozen", 0, {}, false, "clip", 0, false, kMuted, false},
      {"destructive beats the class", true, false, "m", false, "public", 0, {}, false, "clip", 0, true, kDestructive, false},
      {"destructive even with an unknown class", true, false, "m", false, "drums", 0, {}, false, "zzz", 0, true, kDestructive, false},
      // transport
      {"transport needs allow_transport", true, false, "m", false, "drums", 0, {}, false, "transport", -1, false, kTransport, false},
      {"transport has no track test", true, false, "m", false, "admin", 0, {}, false, "transport", 7, false, "", true},
      // clip
      {"public clip on own track", true, false, "m", false, "public", 2, {}, false, "clip", 2, false, "", false},
      {"public clip on another track", true, false, "m", false, "public", 2, {}, false, "clip", 3, false, kTrack, false},
      {"clip without a track", true, false, "m", false, "public", 2, {}, false, "clip", -1, false, "", false},
      {"fx role has no clips", true, false, "m", false, "fx", -1, {}, false, "clip", -1, false, kClips, false},
      {"missing right beats the track test", true, false, "m", false, "fx", 1, {}, false, "clip", 5, false, kClips, false},
      // mixer
      {"tracks [2,5]: 5 allowed", true, false, "m", false, "bass", -1, V{2, 5}, false, "mixer", 5, false, "", false},
      {"tracks [2,5]: 3 refused", true, false, "m", false, "bass", -1, V{2, 5}, false, "mixer", 3, false, kTrack, false},
      {"tracks [2,5]: -1 allowed", true, false, "m", false, "bass", -1, V{2, 5}, false, "mixer", -1, false, "", false},
      {"tracks with -1: every track", true, false, "m", false, "melody", 0, V{0, -1}, false, "mixer", 42, false, "", false},
      {"no main track: every track", true, false, "m", false, "drums", -1, {}, false, "mixer", 42, false, "", false},
      {"public has no mixer", true, false, "m", false, "public", 0, {}, false, "mixer", 0, false, kMixer, false},
      {"fx role has no mixer on any track", true, false, "m", false, "fx", 1, {}, false, "mixer", 1, false, kMixer, false},
      // fx
      {"fx role reaches every track", true, false, "m", false, "fx", 1, {}, false, "fx", 6, false, "", false},
      {"drums has no fx", true, false, "m", false, "drums", 0, {}, false, "fx", 0, false, kFx, false},
      {"unknown role has no fx", true, false, "m", false, "Fx", 1, {}, false, "fx", 1, false, kFx, false},
      {"keys: drums may play", true, false, "m", false, "drums", 0, {}, false, "keys", 9, false, "", false},
      {"keys: public may not", true, false, "m", false, "public", 0, {}, false, "keys", -1, false, kKeys, false},
      // any other class
      {"admin class refused to a melody member", true, false, "m", false, "melody", 0, {}, false, "admin", -1, false, kAdminOnly, false},
      {"unknown class refused", true, false, "m", false, "drums", 0, {}, false, "volume", 0, false, kAdminOnly, false},
      {"empty class refused", true, false, "m", false, "drums", 0, {}, false, "", 0, false, kAdminOnly, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    reset();
    set_state(c.enabled, c.frozen, "chef");
    if (c.role) {
      Json rec = jam_role_defaults(c.role, "M", c.own_track);
      if (c.tracks) {
        rec["tracks"] = Json::array();
        for (int t : *c.tracks) rec["tracks"].push_back(t);
      }
      if (c.muted) rec["muted"] = true;
      put("m", std::move(rec));
    }
    bool is_admin = !c.admin;  // must be overwritten
    EXPECT_EQ(jam().check_action(c.cid, c.loopback, c.cls, c.track, c.destructive, &is_admin), c.expect);
    EXPECT_EQ(is_admin, c.admin);
  }
}

// The fx track refusal needs a role other than "fx" holding allow_fx and a track list.
TEST_F(JamDecision, FxTrackRefusalForOtherRoles) {
  set_state(true, false, "chef");
  Json rec = jam_role_defaults("bass", "B", 1);
  rec["allow_fx"] = true;
  put("m", rec);
  bool is_admin = true;
  EXPECT_EQ(jam().check_action("m", false, "fx", 1, false, &is_admin), "");
  EXPECT_EQ(jam().check_action("m", false, "fx", 2, false, &is_admin), kFxTrack);
  EXPECT_EQ(jam().check_action("m", false, "fx", -1, false, &is_admin), "");
  EXPECT_FALSE(is_admin);
}

// Records stored by a bulk import are read leniently: rights only as true or a non-zero
// integer, a non-string role as empty.
TEST_F(JamDecision, MalformedRecordsTable) {
  struct Case {
    const char* why;
    const char* record;
    const char* cls;
    int track;
    const char* expect;
  };
  const Case cases[] = {
      {"integer 1 is a right", R"({"allow_transport":1})", "transport", -1, ""},
      {"integer 0 is no right", R"({"allow_transport":0})", "transport", -1, kTransport},
      {"a string is no right", R"({"allow_transport":"true"})", "transport", -1, kTransport},
      {"a double is no right", R"({"allow_keys":1.0})", "keys", -1, kKeys},
      {"muted as integer 2", R"({"muted":2,"allow_keys":true})", "keys", -1, kMuted},
      {"muted as a string is not muted", R"({"muted":"yes","allow_keys":true})", "keys", -1, ""},
      {"an empty record has no rights", R"({})", "clip", -1, kClips},
      {"a record that is not an object", R"(7)", "keys", -1, kKeys},
      {"a role that is not a string is not fx", R"({"role":["fx"],"allow_fx":true,"tracks":[1]})", "fx", 2, kFxTrack},
      {"role frozen with every right", R"({"role":"frozen","allow_keys":true})", "keys", -1, kMuted},
      {"tracks as a string: falls back to track_index", R"({"allow_clips":true,"tracks":"3","track_index":3})", "clip", 3, ""},
      {"tracks element as a string reads as every track", R"({"allow_clips":true,"tracks":["x"]})", "clip", 8, ""},
      {"tracks element as a double truncates", R"({"allow_clips":true,"tracks":[2.9]})", "clip", 2, ""},
      {"tracks element true is track 1", R"({"allow_clips":true,"tracks":[true]})", "clip", 1, ""},
      {"tracks element true is not track 0", R"({"allow_clips":true,"tracks":[true]})", "clip", 0, kTrack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    reset();
    set_state(true, false, "chef");
    put("m", parse(c.record));
    bool is_admin = true;
    EXPECT_EQ(jam().check_action("m", false, c.cls, c.track, false, &is_admin), c.expect);
    EXPECT_FALSE(is_admin);
  }
}

// last_seen moves for every request that reaches the member; last_act only for allowed ones;
// nothing moves for the admin, while off, or before the member is found.
TEST_F(JamDecision, TimeStamps) {
  Json rec = jam_role_defaults("public", "P", 0);
  rec["last_seen"] = 1.0;
  put("m", rec);
  put("boss", parse(R"({"role":"admin","last_seen":1.0,"last_act":0.0})"));
  bool is_admin = false;

  set_state(false, false, "chef");
  jam().check_action("m", false, "clip", 0, false, &is_admin);
  EXPECT_EQ(member("m").at("last_seen"), Json(1.0)) << "jam off touches nothing";

  set_state(true, true, "chef");
  jam().check_action("m", false, "clip", 0, false, &is_admin);
  EXPECT_EQ(member("m").at("last_seen"), Json(1.0)) << "the pause refuses before the member is read";

  set_state(true, false, "chef");
  jam().check_action("boss", false, "admin", -1, false, &is_admin);
  EXPECT_EQ(member("boss").at("last_seen"), Json(1.0)) << "an admin is not stamped";

  const double before = now_seconds();
  EXPECT_EQ(jam().check_action("m", false, "keys", -1, false, &is_admin), kKeys);
  EXPECT_GE(member("m").at("last_seen").as_number(), before - 1.0);
  EXPECT_EQ(member("m").at("last_act"), Json(0.0)) << "a refusal is not an action";

  EXPECT_EQ(jam().check_action("m", false, "clip", 0, false, &is_admin), "");
  EXPECT_GE(member("m").at("last_act").as_number(), before - 1.0);
  EXPECT_EQ(member("m").size(), 13u) << "no member added: " << member("m").dump();

  put("odd", parse("[1,2]"));
  EXPECT_EQ(jam().check_action("odd", false, "keys", -1, false, &is_admin), kKeys);
  EXPECT_EQ(member("odd"), parse("[1,2]")) << "a record that is not an object is not rebuilt";
}

TEST_F(JamDecision, NullIsAdminPointerIsAccepted) {
  EXPECT_EQ(jam().check_action("x", false, "clip", 0, false, nullptr), "");
}

TEST(JamTrackAllowed, Table) {
  struct Case {
    const char* why;
    const char* member;
    int track;
    bool allowed;
  };
  const Case cases[] = {
      {"negative track always", R"({"tracks":[1]})", -1, true},
      {"any negative track", R"({"tracks":[1]})", -7, true},
      {"listed track", R"({"tracks":[1,4]})", 4, true},
      {"unlisted track", R"({"tracks":[1,4]})", 2, false},
      {"the list wins over track_index", R"({"tracks":[1],"track_index":2})", 2, false},
      {"-1 in the list is every track", R"({"tracks":[1,-1]})", 99, true},
      {"-2 in the list is not every track", R"({"tracks":[-2]})", 3, false},
      {"a null element reads as -1", R"({"tracks":[null]})", 3, true},
      {"an object element reads as -1", R"({"tracks":[{"a":1}]})", 3, true},
      {"an element beyond int range does not wrap", R"({"tracks":[4294967299]})", 3, false},
      {"empty list: track_index decides", R"({"tracks":[],"track_index":5})", 5, true},
      {"empty list: other track", R"({"tracks":[],"track_index":5})", 4, false},
      {"empty list, track_index -1", R"({"tracks":[],"track_index":-1})", 4, true},
      {"no list, no track_index", R"({})", 4, true},
      {"track_index as a double", R"({"track_index":4.7})", 4, true},
      {"track_index as a string reads as -1", R"({"track_index":"4"})", 9, true},
      {"track_index true is track 1", R"({"track_index":true})", 0, false},
      {"not an object at all", R"("x")", 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(jam_track_allowed(parse(c.member), c.track), c.allowed);
  }
}

TEST(JamRoleDefaults, RightsAndViewsTable) {
  struct Case {
    const char* role;
    const char* expect;  // the record without name, track members and time stamps
  };
  const Case cases[] = {
      {"admin", R"({"allow_clips":true,"allow_fx":true,"allow_keys":true,"allow_mixer":true,"allow_transport":true,"muted":false,"role":"admin","views":["all"]})"},
      {"drums", R"({"allow_clips":true,"allow_fx":false,"allow_keys":true,"allow_mixer":true,"allow_transport":false,"muted":false,"role":"drums","views":["clips","keys"]})"},
      {"bass", R"({"allow_clips":true,"allow_fx":false,"allow_keys":true,"allow_mixer":true,"allow_transport":false,"muted":false,"role":"bass","views":["clips","keys"]})"},
      {"melody", R"({"allow_clips":true,"allow_fx":false,"allow_keys":true,"allow_mixer":true,"allow_transport":false,"muted":false,"role":"melody","views":["keys","clips"]})"},
      {"fx", R"({"allow_clips":false,"allow_fx":true,"allow_keys":false,"allow_mixer":false,"allow_transport":false,"muted":false,"role":"fx","views":["perform","xy"]})"},
      {"public", R"({"allow_clips":true,"allow_fx":false,"allow_keys":false,"allow_mixer":false,"allow_transport":false,"muted":false,"role":"public","views":["clips"]})"},
      {"", R"({"allow_clips":true,"allow_fx":false,"allow_keys":false,"allow_mixer":false,"allow_transport":false,"muted":false,"role":"public","views":["clips"]})"},
      {"frozen", R"({"allow_clips":false,"allow_fx":false,"allow_keys":false,"allow_mixer":false,"allow_transport":false,"muted":true,"role":"frozen","views":[]})"},
      {"Drums", R"({"allow_clips":false,"allow_fx":false,"allow_keys":false,"allow_mixer":false,"allow_transport":false,"muted":false,"role":"Drums","views":[]})"},
      {"ADMIN", R"({"allow_clips":false,"allow_fx":false,"allow_keys":false,"allow_mixer":false,"allow_transport":false,"muted":false,"role":"ADMIN","views":[]})"},
      {"admin ", R"({"allow_clips":false,"allow_fx":false,"allow_keys":false,"allow_mixer":false,"allow_transport":false,"muted":false,"role":"admin ","views":[]})"},
      {"singer", R"({"allow_clips":false,"allow_fx":false,"allow_keys":false,"allow_mixer":false,"allow_transport":false,"muted":false,"role":"singer","views":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("role \"") + c.role + "\"");
    Json rec = jam_role_defaults(c.role, "N", 2);
    ASSERT_TRUE(rec.is_object());
    EXPECT_EQ(rec.size(), 13u) << rec.dump();
    for (const char* k : {"name", "track_index", "tracks", "last_seen", "last_act"}) rec.get_object().erase(k);
    EXPECT_EQ(rec.dump(), c.expect);
  }
}

TEST(JamRoleDefaults, NameTrackAndStamps) {
  struct Case {
    const char* why;
    std::string name;
    int track;
    std::string expect_name;
    const char* expect_tracks;
  };
  const Case cases[] = {
      {"a 30-byte name keeps its first 24 bytes", std::string(24, 'a') + "bcdefg", 0, std::string(24, 'a'), "[0]"},
      {"exactly 24 bytes stays", std::string(24, 'z'), 3, std::string(24, 'z'), "[3]"},
      {"the cut counts bytes and drops a character that would straddle byte 24",
       "Th\xC3\xA9o-a" + repeat("\xC3\xA9", 10), -1, "Th\xC3\xA9o-a" + repeat("\xC3\xA9", 8), "[]"},
      {"an empty name becomes Musicien", "", -1, "Musicien", "[]"},
      {"a negative track gives no list", "N", -5, "N", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const double before = now_seconds();
    Json rec = jam_role_defaults("drums", c.name, c.track);
    EXPECT_EQ(rec.at("name"), Json(c.expect_name));
    EXPECT_EQ(rec.at("track_index"), Json(c.track));
    EXPECT_EQ(rec.at("tracks").dump(), c.expect_tracks);
    ASSERT_TRUE(rec.at("last_seen").is_number());
    EXPECT_GE(rec.at("last_seen").as_number(), before - 1.0);
    EXPECT_LE(rec.at("last_seen").as_number(), now_seconds() + 1.0);
    EXPECT_EQ(rec.at("last_act"), Json(0.0)) << "a double, not the integer 0";
  }
}

// Role names are kept to a bound; the cut never turns an unknown role into a known one.
TEST(JamRoleDefaults, LongRoleIsCutAndGetsNoRights) {
  Json rec = jam_role_defaults("admin" + std::string(100, 'x'), "N", -1);
  EXPECT_EQ(rec.at("role").as_string().size(), kJamRoleMaxBytes);
  EXPECT_EQ(rec.at("allow_transport"), Json(false));
  EXPECT_EQ(rec.at("views").dump(), "[]");
}

TEST_F(JamDecision, AdminTestTable) {
  struct Case {
    const char* why;
    const char* cid;
    bool loopback;
    bool expect;
  };
  put("member", parse(R"({"role":"drums"})"));
  put("boss", parse(R"({"role":"admin"})"));
  put("odd", parse(R"({"role":1})"));
  put("chef", parse(R"({"role":"public"})"));
  set_state(true, false, "chef");
  const Case cases[] = {
      {"no id, LAN", "", false, false},
      {"no id, loopback", "", true, true},
      {"admin id beats its own public record", "chef", false, true},
      {"unknown id, LAN", "who", false, false},
      {"unknown id, loopback", "who", true, true},
      {"registered drums, loopback", "member", true, false},
      {"registered admin role, LAN", "boss", false, true},
      {"non-string role counts as empty", "odd", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(jam().read([&](const JamTable& t) { return jam_is_admin(t, c.cid, c.loopback); }), c.expect);
  }
}

}  // namespace
