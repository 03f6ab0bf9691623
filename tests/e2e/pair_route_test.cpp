// Pairing a phone, end to end: the Mac's own page gets the LAN address with the PIN and its QR
// code; a client elsewhere on the LAN (a network namespace of the test's own) is refused and
// never sees the PIN. A jam seat travels in the same address, once its secret checks out.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "json/json.h"
#include "platform/lan_ip.h"
#include "platform/qr_svg.h"
#include "support/bridge.h"
#include "support/lan_namespace.h"

using namespace corvalink;

namespace {

using namespace testsupport;

constexpr const char* kRefused = R"({"error":"Appairage réservé au Mac du pont","ok":false})";
constexpr const char* kPairPath = "/api/pair";
constexpr const char* kQrPath = "/api/pair/qr.svg";

std::string pin_of(const Bridge& bridge) {
  std::ifstream in(bridge.home() + "/.corvalink/pin.txt");
  std::string pin;
  std::getline(in, pin);
  return pin;
}

std::string lan_url_of(const Bridge& bridge) {
  return "http://" + get_lan_ip() + ":" + std::to_string(bridge.port()) + "/";
}

TEST(PairRoute, TheMacGetsTheAddressWithTheTokenAndItsQrCode) {
  struct Case {
    const char* why;
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> headers;  // what this machine must send to pass the token test
    std::string fragment;                        // after the LAN URL; "{pin}" is the PIN file's
  };
  const Case cases[] = {
      {"the PIN the bridge made, no token needed on this machine", {}, {}, "#pin={pin}"},
      {"no PIN: nothing to carry", {{"CORVALINK_NO_PIN", "1"}}, {}, ""},
      {"a token from the environment is percent-encoded so it stays one fragment value",
       {{"CORVALINK_TOKEN", "a b&c#d"}}, {{"x-corvalink-token", "a b&c#d"}}, "#pin=a%20b%26c%23d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    BridgeOptions opts;
    opts.env = c.env;
    Bridge bridge(opts);
    std::string fragment = c.fragment;
    if (const auto at = fragment.find("{pin}"); at != std::string::npos) {
      const std::string pin = pin_of(bridge);
      ASSERT_GT(pin.size(), 3u);
      fragment.replace(at, 5, pin);
    }
    const std::string lan_url = lan_url_of(bridge);
    const std::string url = lan_url + fragment;

    const HttpResponse pair = bridge.get(kPairPath, c.headers);
    ASSERT_EQ(pair.status, 200) << pair.raw;
    const Json body = Json::parse(pair.body);
    EXPECT_EQ(body.at("ok").as_bool(), true);
    EXPECT_EQ(body.at("lan_url").as_string(), lan_url);
    EXPECT_EQ(body.at("url").as_string(), url);

    // The whole answer is the code of that URL: one response, nothing after the image.
    const HttpResponse qr = bridge.get(kQrPath, c.headers);
    ASSERT_EQ(qr.status, 200) << qr.raw;
    EXPECT_EQ(qr.header("content-type"), "image/svg+xml");
    EXPECT_EQ(qr.header("content-length"), std::to_string(qr.body.size()));
    const std::string tail = qr.body.substr(qr.body.size() - std::min<std::size_t>(qr.body.size(), 120));
    EXPECT_TRUE(qr.body == qr_svg(url)) << "not the code of " << url << "; the answer ends with: " << tail;
  }
}

TEST(PairRoute, HeadOfTheQrCodeIsItsHeadAlone) {
  Bridge bridge;
  const HttpResponse get = bridge.get(kQrPath);
  const HttpResponse head = http_request(bridge.port(), "HEAD", kQrPath);
  ASSERT_EQ(get.status, 200);
  EXPECT_EQ(head.status, 200) << head.raw;
  EXPECT_EQ(head.header("content-type"), "image/svg+xml");
  EXPECT_EQ(head.header("content-length"), std::to_string(get.body.size()));
  EXPECT_EQ(head.body, "");
}

TEST(PairRoute, RefusedToAClientElsewhereOnTheLan) {
  std::string why;
  const std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) GTEST_SKIP() << why;

  struct Case {
    const char* why;
    std::map<std::string, std::string> env;
    bool send_pin;
    int status;
  };
  const Case cases[] = {
      {"a phone that already holds the PIN still gets neither", {}, true, 403},
      {"without the PIN the token test refuses first", {}, false, 401},
      {"with no PIN at all, the address is still the Mac's to show", {{"CORVALINK_NO_PIN", "1"}}, false, 403},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    BridgeOptions opts;
    opts.env = c.env;
    Bridge bridge(opts);
    const std::string pin = pin_of(bridge);  // empty without a PIN file
    std::map<std::string, std::string> headers;
    if (c.send_pin) headers["x-corvalink-token"] = pin;
    for (const char* path : {kPairPath, kQrPath}) {
      SCOPED_TRACE(path);
      HttpResponse r;
      lan->run_inside([&] { r = http_request(bridge.port(), "GET", path, headers, "", lan->host_address()); });
      EXPECT_EQ(r.status, c.status) << r.raw;
      if (c.status == 403) {
        EXPECT_EQ(r.body, kRefused);
      }
      if (!pin.empty()) {
        EXPECT_EQ(r.raw.find(pin), std::string::npos) << r.raw;
      }
    }
    // The same bridge still answers this machine, so the refusal is about the peer.
    EXPECT_EQ(bridge.get(kPairPath).status, 200);
  }
}

TEST(PairRoute, ASeatTravelsInTheAddressOnlyWithItsSecret) {
  Bridge bridge;
  ASSERT_EQ(bridge.post("/api/jam", R"({"action":"toggle"})").status, 200);
  const HttpResponse seated = bridge.post("/api/jam", R"({"action":"set_member","client_id":"nina b","role":"bass"})");
  const std::string seat = Json::parse(seated.body).at("seats").at("nina b").as_string_or("");
  ASSERT_EQ(seat.size(), 32u) << seated.body;
  const std::string url = lan_url_of(bridge) + "#pin=" + pin_of(bridge) + "&cid=nina%20b&secret=" + seat;

  const HttpResponse pair = bridge.get(std::string(kPairPath) + "?cid=nina+b&seat=" + seat);
  ASSERT_EQ(pair.status, 200) << pair.raw;
  EXPECT_EQ(Json::parse(pair.body).at("url").as_string(), url);
  const HttpResponse qr = bridge.get(std::string(kQrPath) + "?cid=nina%20b&seat=" + seat);
  ASSERT_EQ(qr.status, 200);
  EXPECT_TRUE(qr.body == qr_svg(url));

  for (const std::string& query : {"?cid=nina+b&seat=" + std::string(32, '0'), "?cid=omar&seat=" + seat,
                                  std::string("?cid=nina+b"), "?seat=" + seat}) {
    SCOPED_TRACE(query);
    for (const char* path : {kPairPath, kQrPath}) {
      const HttpResponse r = bridge.get(path + query);
      EXPECT_EQ(r.status, 404) << r.raw;
      EXPECT_EQ(r.body.find(seat), std::string::npos);
    }
  }
}

}  // namespace
