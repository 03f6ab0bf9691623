// Room in the jam table with phones on the LAN (a network namespace of the test's own): a phone's
// own joins hold one record per address whatever ids it makes up, and the admin's seats on the
// Mac take the place of phones' own records, never of each other.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "json/json.h"
#include "support/bridge.h"
#include "support/lan_namespace.h"

using namespace corvalink;

namespace {

using namespace testsupport;

constexpr const char* kTableFull = "Tableau Jam complet";
constexpr std::size_t kTableSize = 64;  // the bridge's bound on jam members

class JamSeats : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    lan_ = LanNamespace::create(why);
    if (!lan_) GTEST_SKIP() << why;
    std::ifstream in(bridge_.home() + "/.corvalink/pin.txt");  // as a musician reads it off the Mac
    std::getline(in, pin_);
    ASSERT_EQ(bridge_.post("/api/jam", R"({"action":"toggle"})").status, 200) << "the Mac leads the jam";
  }

  // A join from the phone at `source` (the namespace's own address when empty), naming `cid`.
  HttpResponse phone_join(const std::string& source, const std::string& cid) {
    const std::string body = R"({"action":"join","role":"drums"})";
    const std::string& host = lan_->host_address();
    const std::string request = "POST /api/jam HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n" +
                                "x-corvalink-token: " + pin_ + "\r\nx-corvalink-client: " + cid +
                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    HttpResponse r;
    lan_->run_inside([&] {
      Socket s(bridge_.port(), host, source);
      s.send(request);
      r = parse_response(s.read_all());
    });
    return r;
  }

  HttpResponse seat(const std::string& id) {
    return bridge_.post("/api/jam", R"({"action":"set_member","role":"bass","client_id":")" + id + "\"}");
  }

  std::set<std::string> members() {
    std::set<std::string> ids;
    const Json jam = Json::parse(bridge_.get("/api/jam").body).at("jam");
    for (const auto& [id, record] : jam.at("assignments").get_object()) ids.insert(id.str());
    return ids;
  }

  static std::string error_of(const HttpResponse& r) { return Json::parse(r.body).at("error").as_string_or(""); }

  Bridge bridge_;
  std::unique_ptr<LanNamespace> lan_;
  std::string pin_;
};

// The fault: one phone joined under 64 made-up ids in a second, and the admin's invitation, like
// every real musician's join, got 403 "Tableau Jam complet".
TEST_F(JamSeats, OnePhoneMakingUpIdsLeavesTheTableOpen) {
  for (std::size_t i = 0; i < kTableSize; ++i) {
    const HttpResponse r = phone_join("", "made-up-" + std::to_string(i));
    ASSERT_EQ(r.status, 200) << i << ": " << r.raw;
  }
  EXPECT_EQ(members(), std::set<std::string>{"made-up-63"}) << "each join replaced the phone's previous one";

  const HttpResponse invited = seat("nina");
  ASSERT_EQ(invited.status, 200) << invited.body;
  EXPECT_TRUE(Json::parse(invited.body).at("seats").at("nina").is_string()) << invited.body;

  const std::vector<std::string> other = lan_->add_phone_addresses(0, 1);
  ASSERT_EQ(other.size(), 1u) << "could not add an address to the namespace";
  EXPECT_EQ(phone_join(other.front(), "real-musician").status, 200) << "another phone joins too";
  EXPECT_EQ(members(), (std::set<std::string>{"made-up-63", "nina", "real-musician"}));
}

// Phones of many addresses fill the table: a further phone is told it is full, each seat the admin
// makes takes the place of a phone's own record, and once every record is a seat the admin's next
// one is refused too, the first seat still there.
TEST_F(JamSeats, SeatsTakeThePlaceOfPhonesOwnRecordsOnly) {
  ASSERT_EQ(seat("nina").status, 200);
  std::vector<std::string> phones = lan_->add_phone_addresses(0, kTableSize - 1);
  ASSERT_EQ(phones.size(), kTableSize - 1) << "could not add addresses to the namespace";
  for (std::size_t i = 0; i < phones.size(); ++i) {
    const HttpResponse r = phone_join(phones[i], "own-" + std::to_string(i));
    ASSERT_EQ(r.status, 200) << phones[i] << ": " << r.raw;
  }
  ASSERT_EQ(members().size(), kTableSize);
  const HttpResponse late = phone_join("", "late");
  EXPECT_EQ(late.status, 403);
  EXPECT_EQ(error_of(late), kTableFull);

  for (std::size_t k = 1; k < kTableSize; ++k) {
    SCOPED_TRACE(k);
    const HttpResponse r = seat("seat-" + std::to_string(k));
    ASSERT_EQ(r.status, 200) << r.body;
    const std::set<std::string> now = members();
    EXPECT_EQ(now.size(), kTableSize);
    EXPECT_EQ(now.count("nina"), 1u) << "a seat never gives way";
  }
  const std::set<std::string> all_seats = members();
  for (const std::string& id : all_seats) EXPECT_EQ(id.rfind("own-", 0), std::string::npos) << id;

  const HttpResponse refused = seat("one-more");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(error_of(refused), kTableFull);
  EXPECT_EQ(members(), all_seats);
}

}  // namespace
