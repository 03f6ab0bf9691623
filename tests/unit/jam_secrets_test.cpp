// Jam identity secrets on their own: their form, the comparison, which id a request acts as,
// who may take an id that has a secret, what is handed out, and what is dropped; then the
// request policy demoting an unverified network request.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>

#include "api/policy.h"
#include "config/config.h"
#include "jam/jam_secrets.h"
#include "jam/jam_state.h"

using namespace corvalink;

namespace {

const std::string kChefSecret(kJamSecretHexChars, 'a');
const std::string kPhoneSecret = "0123456789abcdef0123456789abcdef";

// The chef leads; "p" is a member that holds a secret, "q" one that joined without (made by the
// admin), "gone" a secret whose id left both.
void give_secrets(JamTable& jam) {
  jam.jam_enabled = true;
  jam.jam_admin_id = "chef";
  jam.jam_assignments["p"] = Json::object();
  jam.jam_assignments["q"] = Json::object();
  jam.jam_secrets["chef"] = kChefSecret;
  jam.jam_secrets["p"] = kPhoneSecret;
  jam.jam_secrets["gone"] = std::string(kJamSecretHexChars, 'f');
}

TEST(JamSecrets, FreshSecretsAre128RandomBitsInLowerCaseHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    const std::string s = jam_new_secret();
    ASSERT_EQ(s.size(), kJamSecretHexChars);
    EXPECT_EQ(s.find_first_not_of("0123456789abcdef"), std::string::npos) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 8u) << "no repeats";
}

TEST(JamSecrets, EqualityTable) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const Case cases[] = {
      {kPhoneSecret, kPhoneSecret, true},
      {kPhoneSecret, "1" + kPhoneSecret.substr(1), false},                          // first byte
      {kPhoneSecret, kPhoneSecret.substr(0, kJamSecretHexChars - 1) + "0", false},  // last byte
      {kPhoneSecret, kPhoneSecret.substr(0, 16), false},                            // a prefix
      {kPhoneSecret, kPhoneSecret + "0", false},
      {kPhoneSecret, "0123456789ABCDEF0123456789ABCDEF", false},  // exact bytes, no case folding
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(jam_secret_equal(c.a, c.b), c.equal);
  }
}

TEST(JamSecrets, VerifiedIdTable) {
  JamTable jam;
  give_secrets(jam);
  struct Case {
    const char* id;
    bool loopback;
    std::string carried;
    const char* acts_as;
    const char* why;
  };
  const Case cases[] = {
      {"chef", false, kChefSecret, "chef", "the admin with its secret"},
      {"chef", false, "", "", "the admin's id copied without the secret"},
      {"chef", false, kPhoneSecret, "", "another id's secret does not fit"},
      {"chef", false, kChefSecret.substr(1), "", "a cut secret"},
      {"chef", true, "", "chef", "the Mac needs no secret"},
      {"p", false, kPhoneSecret, "p", "a member with its secret"},
      {"p", false, "x", "", "a member's id with a wrong secret"},
      {"q", false, "", "q", "no secret on record: the id stands as before"},
      {"stranger", false, "anything", "stranger", "unknown ids are untouched"},
      {"", false, kChefSecret, "", "no id stays no id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.id);
    EXPECT_EQ(jam_verified_id(jam, c.id, c.loopback, c.carried), c.acts_as);
  }
}

TEST(JamSecrets, WhoMayTakeAnIdTable) {
  JamTable jam;
  give_secrets(jam);
  struct Case {
    const char* target;
    JamRequester who;
    bool allowed;
    const char* why;
  };
  const Case cases[] = {
      {"p", {"p", false, false, true, ""}, true, "the holder"},
      {"p", {"p", false, false, false, ""}, false, "its id without the secret"},
      {"p", {"", false, false, false, ""}, false, "a demoted request"},
      {"p", {"other", false, false, true, ""}, false, "another member's secret"},
      {"p", {"chef", true, false, true, ""}, true, "the admin"},
      {"p", {"", true, true, false, ""}, true, "the Mac"},
      {"q", {"q", false, false, false, ""}, true, "no secret on record yet"},
      {"new", {"new", false, false, false, ""}, true, "a new id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(jam_may_take_id(jam, c.target, c.who), c.allowed);
  }
}

TEST(JamSecrets, IssueGivesTheHolderItsOwnAndEveryoneElseAFreshOne) {
  struct Case {
    const char* id;
    JamRequester who;
    bool same;  // the secret on record comes back (else a fresh one replaces it)
    const char* why;
  };
  const Case cases[] = {
      {"p", {"p", false, false, true, ""}, true, "the holder takes its id again"},
      {"chef", {"chef", true, false, true, ""}, true, "the admin switches jam on again"},
      {"p", {"chef", true, false, true, ""}, false, "the admin writes the record for someone else"},
      {"p", {"p", false, true, false, ""}, false, "the Mac naming the id without carrying it"},
      {"q", {"q", false, false, false, ""}, false, "first secret of an existing member"},
      {"new", {"new", false, false, false, ""}, false, "a new id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    JamTable jam;
    give_secrets(jam);
    const std::string before = jam.jam_secrets.count(c.id) ? jam.jam_secrets.at(c.id) : "";
    const std::string issued = jam_issue_secret(jam, c.id, c.who);
    EXPECT_EQ(issued.size(), kJamSecretHexChars);
    EXPECT_EQ(issued == before, c.same);
    EXPECT_EQ(jam.jam_secrets.at(c.id), issued) << "what is answered is what is on record";
  }
}

TEST(JamSecrets, PruneKeepsMembersAndTheAdminOnly) {
  JamTable jam;
  give_secrets(jam);
  jam_prune_secrets(jam);
  EXPECT_EQ(jam.jam_secrets.size(), 2u);
  EXPECT_TRUE(jam.jam_secrets.count("chef") && jam.jam_secrets.count("p"));

  jam.jam_assignments.erase("p");
  jam.jam_admin_id = "p";
  jam_prune_secrets(jam);
  EXPECT_EQ(jam.jam_secrets.size(), 1u) << "chef left the admin seat; p left the table but holds the seat";
  EXPECT_TRUE(jam.jam_secrets.count("p"));

  jam.jam_admin_id = "someone";
  jam_prune_secrets(jam);
  EXPECT_TRUE(jam.jam_secrets.empty());
}

// The request policy on a network request (fd -1: no peer, so not loopback): the secret from
// the header or the query decides whether the named id stands.
TEST(JamSecrets, PolicyDemotesUnverifiedNetworkRequests) {
  JamTable table;
  give_secrets(table);
  JamState jam(table);
  const Config config;
  Activity activity;
  const ApiPolicy policy(config, 0, jam, activity);
  struct Case {
    HeaderMap headers;
    std::string query;
    const char* acts_as;
    const char* why;
  };
  const Case cases[] = {
      {{{"x-corvalink-client", "chef"}, {"x-corvalink-secret", kChefSecret}}, "", "chef", "header"},
      {{}, "cid=chef&secret=" + kChefSecret, "chef", "query, as a WebSocket sends it"},
      {{{"x-corvalink-client", "chef"}, {"x-corvalink-secret", ""}}, "secret=" + kChefSecret, "chef",
       "an empty header falls back to the query"},
      {{{"x-corvalink-client", "chef"}, {"x-corvalink-secret", kPhoneSecret}}, "secret=" + kChefSecret, "",
       "a wrong header is not rescued by the query"},
      {{{"x-corvalink-client", "chef"}}, "", "", "no secret"},
      {{{"x-corvalink-client", "q"}}, "", "q", "an id without a secret on record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Request req;
    req.headers = c.headers;
    req.query_map = parse_qs(c.query);
    policy.identify(req);
    EXPECT_FALSE(req.loopback);
    EXPECT_EQ(req.client_id, c.acts_as);
  }
}

}  // namespace
