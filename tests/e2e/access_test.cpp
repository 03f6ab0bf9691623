// End-to-end checks of access control over HTTP: the token carriers, the loopback exemption
// of the PIN, the Origin and Host allow-lists, and which requests each test applies to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "json/json.h"
#include "platform/mdns_host.h"
#include "support/bridge.h"
#include "support/lan_namespace.h"
#include "support/ws_client.h"

using namespace corvalink;

namespace {

using namespace testsupport;

constexpr const char* kUnauthorized = R"({"error":"Unauthorized","ok":false})";
constexpr const char* kOriginRefused = R"({"error":"Origin not allowed","ok":false})";
constexpr const char* kEmptyJournal = R"({"entries":[],"ok":true})";

BridgeOptions with_env(std::map<std::string, std::string> env) {
  BridgeOptions o;
  o.env = std::move(env);
  return o;
}

std::size_t access_control_header_count(const HttpResponse& r) {
  std::size_t n = 0;
  for (const auto& [name, value] : r.headers) n += name.rfind("access-control-", 0) == 0 ? 1 : 0;
  return n;
}

HttpResponse get(int port, const std::string& target, const std::string& headers = "") {
  return http_raw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
}

HttpResponse post(int port, const std::string& target, const std::string& headers = "") {
  return http_raw(port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "Content-Length: 2\r\n\r\n{}");
}

// The PIN protects against other machines only: a client on this machine needs no token.
TEST(Access, PinLeavesLoopbackClientsIn) {
  Bridge b;
  HttpResponse r = get(b.port(), "/api/journal");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, kEmptyJournal);
  EXPECT_EQ(post(b.port(), "/api/journal").status, 200);
}

TEST(Access, TokenFromEnvironmentIsRequiredOnLoopbackToo) {
  Bridge b(with_env({{"CORVALINK_TOKEN", "secret"}}));
  struct Case {
    std::string target;
    std::string headers;
    int status;
    const char* why;
  };
  const Case cases[] = {
      {"/api/journal", "", 401, "no token"},
      {"/api/journal", "X-Corvalink-Token: secret\r\n", 200, "main header"},
      {"/api/journal", "X-Tessarune-Token: secret\r\n", 200, "former header name"},
      {"/api/journal?token=secret", "", 200, "query parameter"},
      {"/api/journal?a=1&token=secr%65t&b", "", 200, "query parameter is percent-decoded"},
      {"/api/journal?token=wrong&token=secret", "", 400, "a repeated parameter is refused, not read last"},
      {"/api/journal?token=secret", "X-Corvalink-Token: secret\r\n", 200, "the same token in two carriers"},
      {"/api/journal?token=secret", "X-Corvalink-Token: wrong\r\n", 401, "carriers that differ: one guess per request"},
      {"/api/journal", "X-Corvalink-Token: wrong\r\nX-Tessarune-Token: secret\r\n", 401,
       "two headers that differ"},
      {"/api/journal", "X-Corvalink-Token: SECRET\r\n", 401, "compared byte for byte"},
      {"/api/journal", "X-Corvalink-Token: secre\r\n", 401, "a prefix is not enough"},
      {"/api/journal", "X-Corvalink-Token: secrets\r\n", 401, "nor a longer value"},
      {"/api/journal", "X-Corvalink-Token:\r\n", 401, "empty header"},
      {"/api/journal?Token=secret", "", 401, "the parameter name is case-sensitive"},
      {"/api/nothing", "", 401, "the token is checked before routing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    HttpResponse g = get(b.port(), c.target, c.headers);
    EXPECT_EQ(g.status, c.status) << g.raw;
    if (c.status == 401) {
      EXPECT_EQ(g.reason, "Unauthorized");
      EXPECT_EQ(g.body, kUnauthorized);
    }
    HttpResponse p = post(b.port(), c.target, c.headers);
    EXPECT_EQ(p.status, c.status == 200 && c.target.rfind("/api/journal", 0) != 0 ? 404 : c.status) << p.raw;
  }
  // Past the token test, a missing route is a plain 404.
  HttpResponse r = get(b.port(), "/api/nothing", "X-Corvalink-Token: secret\r\n");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "Not Found");
}

TEST(Access, EitherTokenVariableSetsTheToken) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string accepted;
    std::string refused;
    const char* why;
  };
  const Case cases[] = {
      {{{"TESSARUNE_TOKEN", "tt"}}, "tt", "", "former variable name"},
      {{{"CORVALINK_TOKEN", "cc"}, {"TESSARUNE_TOKEN", "tt"}}, "tt", "cc", "the later variable wins"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Bridge b(with_env(c.env));
    EXPECT_EQ(get(b.port(), "/api/journal").status, 401);
    EXPECT_EQ(get(b.port(), "/api/journal?token=" + c.accepted).status, 200);
    if (!c.refused.empty()) {
      EXPECT_EQ(get(b.port(), "/api/journal?token=" + c.refused).status, 401);
    }
  }
}

TEST(Access, Unauthorized401CarriesCorsForAnAllowedOrigin) {
  Bridge b(with_env({{"CORVALINK_TOKEN", "secret"}}));
  HttpResponse with = get(b.port(), "/api/journal", "Origin: http://localhost:8080\r\n");
  EXPECT_EQ(with.status, 401);
  EXPECT_EQ(with.header("access-control-allow-origin"), "http://localhost:8080");
  EXPECT_EQ(access_control_header_count(with), 3u);
  HttpResponse without = get(b.port(), "/api/journal");
  EXPECT_EQ(without.status, 401);
  EXPECT_EQ(access_control_header_count(without), 0u);
}

TEST(Access, OriginAllowList) {
  Bridge b(with_env({{"CORVALINK_NO_PIN", "1"}}));  // the origin test alone, whoever the page is
  struct Case {
    const char* origin;
    bool allowed;
    const char* why;
  };
  const Case cases[] = {
      {"http://localhost:8080", true, "localhost with a port"},
      {"https://studio.local", true, "a host under .local"},
      {"http://192.168.1.20", true, "private range 192.168/16"},
      {"http://10.0.0.5", true, "private range 10/8"},
      {"http://172.16.5.4", true, "private range 172.16/12"},
      {"http://LOCALHOST", true, "upper-case host"},
      {"http://127.0.0.1:8899", true, "loopback with port"},
      {"http://[::1]:8899", true, "bracketed IPv6 loopback"},
      {"https://evil.example.com", false, "public host"},
      {"null", false, "opaque origin, no scheme separator"},
      {"http://11.0.0.1", false, "public address"},
      {"http://172.99.1.1", false, "172. outside 172.16/12"},
      {"http://localhost.evil.com", false, "localhost only as a prefix"},
      {"http://10.evil.com", false, "a name that begins like 10/8"},
      {"http://192.168.1.20.evil.com", false, "a name that begins like a LAN address"},
      {"http://172.evil.com", false, "a name that begins like 172."},
      {"http://evil.com#.local", false, "a fragment that ends in .local"},
      {"HTTP://EVIL.LOCAL", false, "a scheme no browser writes in capitals"},
      {"http://127.0.0.1:8899/app", false, "a path: no browser origin has one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.origin);
    const std::string origin_line = std::string("Origin: ") + c.origin + "\r\n";
    for (const char* method : {"GET", "POST"}) {
      SCOPED_TRACE(method);
      HttpResponse r = std::string(method) == "GET" ? get(b.port(), "/api/journal", origin_line)
                                                    : post(b.port(), "/api/journal", origin_line);
      if (c.allowed) {
        EXPECT_EQ(r.status, 200) << r.raw;
        EXPECT_EQ(r.header("access-control-allow-origin"), c.origin) << "echoed as sent";
        EXPECT_EQ(access_control_header_count(r), 3u);
      } else {
        EXPECT_EQ(r.status, 403) << r.raw;
        EXPECT_EQ(r.reason, "Forbidden");
        EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
        EXPECT_EQ(r.body, kOriginRefused);
        EXPECT_EQ(access_control_header_count(r), 0u);
      }
    }
  }
  // Only the POSTs from allowed origins reached the journal.
  std::size_t allowed = 0;
  for (const auto& c : cases) allowed += c.allowed ? 1 : 0;
  EXPECT_EQ(Json::parse(get(b.port(), "/api/journal").body).at("entries").size(), allowed);
}

// A page from another host, opened in the Mac's own browser, reaches the bridge from loopback
// as the bridge's own pages do: only those (and clients with no page at all) get the Mac's
// rights; any other page is answered as a phone would be: PIN required, pairing refused.
TEST(Access, TheMacsRightsGoOnlyToItsOwnPages) {
  Bridge b;
  const std::string port = std::to_string(b.port());
  const std::string own_host = "127.0.0.1:" + port;
  struct Case {
    std::string origin;  // empty: no Origin
    std::string host;
    bool mac;
    const char* why;
  };
  const Case cases[] = {
      {"", own_host, true, "a command-line client"},
      {"http://127.0.0.1:" + port, own_host, true, "the bridge's page on loopback"},
      {"http://localhost:" + port, "localhost:" + port, true, "the bridge's page on localhost"},
      {"http://" + mdns_host_name() + ":" + port, mdns_host_name() + ":" + port, true, "on the advertised name"},
      {"http://192.168.1.66", own_host, false, "a LAN host's page"},
      {"http://10.0.0.9:8080", own_host, false, "a LAN host's page on another port"},
      {"http://evil-printer.local", own_host, false, "a .local name any LAN host may answer for"},
      {"", "evil.local:" + port, false, "a .local name made to point at this machine"},
      {"http://127.0.0.1:" + std::to_string(b.port() == 65535 ? 1 : b.port() + 1), own_host, false,
       "another server's page on this machine"},
      {"http://localhost", own_host, false, "the default port, which is not the bridge's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.origin + " / " + c.host);
    const std::string head = "Host: " + c.host + "\r\n" + (c.origin.empty() ? "" : "Origin: " + c.origin + "\r\n");
    const HttpResponse pair = http_raw(b.port(), "GET /api/pair HTTP/1.1\r\n" + head + "\r\n");
    // A text/plain POST needs no preflight: the page can send it blind.
    const HttpResponse note = http_raw(b.port(), "POST /api/journal HTTP/1.1\r\n" + head +
                                                     "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_EQ(pair.status, c.mac ? 200 : 401) << pair.raw;
    EXPECT_EQ(note.status, c.mac ? 200 : 401) << note.raw;
  }
  // Only the Mac's notes reached the journal.
  std::size_t mac = 0;
  for (const auto& c : cases) mac += c.mac ? 1 : 0;
  EXPECT_EQ(Json::parse(get(b.port(), "/api/journal").body).at("entries").size(), mac);
}

// The app opened through an address of this machine outside the private blocks (a VPN's, a
// carrier-grade NAT's) still talks to its bridge: the test network's link is in 198.18/15.
TEST(Access, ThisMachinesOwnAddressIsAnAllowedOrigin) {
  std::string why;
  const std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) GTEST_SKIP() << why;
  Bridge b;
  std::string pin;
  std::ifstream(b.home() + "/.corvalink/pin.txt") >> pin;
  const std::string port = ":" + std::to_string(b.port());
  struct Case {
    std::string origin;
    int status;
    const char* why;
  };
  const Case cases[] = {
      {"http://" + lan->host_address() + port, 200, "this machine's own address"},
      {"http://" + lan->phone_address() + port, 403, "another address outside the private blocks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": " + c.origin);
    HttpResponse r;
    lan->run_inside([&] {
      r = http_request(b.port(), "GET", "/api/journal", {{"origin", c.origin}, {"x-corvalink-token", pin}}, "",
                       lan->host_address());
    });
    EXPECT_EQ(r.status, c.status) << r.raw;
    EXPECT_EQ(r.header("access-control-allow-origin"), c.status == 200 ? c.origin : "");
  }
}

TEST(Access, EmptyOriginHeaderIsAllowedWithoutCors) {
  Bridge b;
  HttpResponse r = get(b.port(), "/api/journal", "Origin:\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(access_control_header_count(r), 0u);
}

TEST(Access, WithoutPinEverythingPassesButForeignOrigins) {
  Bridge b(with_env({{"CORVALINK_NO_PIN", "1"}}));
  EXPECT_EQ(get(b.port(), "/api/journal").status, 200);
  EXPECT_EQ(post(b.port(), "/api/journal").status, 200);
  HttpResponse r = get(b.port(), "/api/journal", "Origin: https://evil.example.com\r\n");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.body, kOriginRefused);
  EXPECT_EQ(post(b.port(), "/api/journal", "Origin: https://evil.example.com\r\n").status, 403);
}

TEST(Access, OriginIsRefusedBeforeTheToken) {
  Bridge b(with_env({{"CORVALINK_TOKEN", "secret"}}));
  const std::string evil = "Origin: https://evil.example.com\r\n";
  struct Case {
    HttpResponse response;
    const char* why;
  };
  const Case cases[] = {
      {get(b.port(), "/api/journal", evil), "GET without token"},
      {post(b.port(), "/api/journal", evil), "POST without token"},
      {get(b.port(), "/api/journal?token=secret", evil), "GET with the right token"},
      {post(b.port(), "/api/journal", evil + "X-Corvalink-Token: secret\r\n"), "POST with the right token"},
      {http_raw(b.port(), "POST /api/journal HTTP/1.1\r\n" + evil + "Content-Length: 9999999\r\n\r\n"),
       "before the length test too"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.response.status, 403);
    EXPECT_EQ(c.response.body, kOriginRefused);
  }
  // Token before length: an oversized body from a client without the token is a 401.
  EXPECT_EQ(http_raw(b.port(), "POST /api/journal HTTP/1.1\r\nContent-Length: 9999999\r\n\r\n").status, 401);
}

// The app, its manifest and icon load before the user has entered the PIN, from any origin.
TEST(Access, AppFilesAndPreflightNeedNoToken) {
  Bridge b(with_env({{"CORVALINK_TOKEN", "secret"}}));
  struct Case {
    std::string request;
    int status;
    const char* why;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 200, "index"},
      {"GET /index.html HTTP/1.1\r\nOrigin: https://evil.example.com\r\n\r\n", 200, "index, foreign origin"},
      {"GET /manifest.json HTTP/1.1\r\nOrigin: null\r\n\r\n", 200, "manifest"},
      {"HEAD /icon.svg HTTP/1.1\r\n\r\n", 200, "icon"},
      {"GET /missing.css HTTP/1.1\r\n\r\n", 404, "missing file: 404, not 401"},
      {"OPTIONS /api/journal HTTP/1.1\r\nOrigin: http://localhost\r\n\r\n", 204, "preflight"},
      {"POST /manifest.json HTTP/1.1\r\n\r\n", 401, "a POST is always checked, whatever the path"},
      {"POST /index.html HTTP/1.1\r\nOrigin: null\r\n\r\n", 403, "and its origin too"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    HttpResponse r = http_raw(b.port(), c.request);
    EXPECT_EQ(r.status, c.status) << r.raw;
    if (c.request.find("evil") != std::string::npos || c.request.find("null") != std::string::npos) {
      EXPECT_EQ(access_control_header_count(r), 0u);
    }
  }
}

// A page on a name that re-resolves to 127.0.0.1 (DNS rebinding) sends no Origin of another
// site, but its Host is its own name: the API, its WebSocket included, answers it as a refused
// origin, while this machine's own names and addresses are served.
TEST(Access, HostMustNameThisMachineOrTheLan) {
  Bridge b;
  char machine[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(::gethostname(machine, sizeof machine - 1), 0);
  const std::string port = ":" + std::to_string(b.port());
  struct Case {
    std::string host;  // empty: no Host header (an empty one for the WebSocket client)
    bool allowed;
    const char* why;
  };
  const Case cases[] = {
      {"evil.example" + port, false, "a rebinding name"},
      {"evil.example", false, "a rebinding name without a port"},
      {"10.evil.com" + port, false, "a name that begins like 10/8"},
      {"127.0.0.1" + port, true, "loopback"},
      {"localhost", true, "localhost"},
      {mdns_host_name() + port, true, "the advertised .local name"},
      {std::string(machine) + port, true, "the machine's name"},
      {"", true, "no Host: an HTTP/1.0 client"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why + std::string(": ") + c.host);
    const std::string host_line = c.host.empty() ? "" : "Host: " + c.host + "\r\n";
    HttpResponse g = http_raw(b.port(), "GET /api/journal HTTP/1.1\r\n" + host_line + "\r\n");
    HttpResponse p = http_raw(b.port(), "POST /api/journal HTTP/1.1\r\n" + host_line + "Content-Length: 2\r\n\r\n{}");
    WsTestClient ws_client(b.port(), "/ws", {{"Host", c.host}});
    const HttpResponse& ws = ws_client.handshake();
    if (c.allowed) {
      EXPECT_EQ(g.status, 200) << g.raw;
      EXPECT_EQ(p.status, 200) << p.raw;
      EXPECT_EQ(ws.status, 101) << ws.raw;
      continue;
    }
    for (const HttpResponse* r : {&g, &p}) {
      EXPECT_EQ(r->status, 403) << r->raw;
      EXPECT_EQ(r->body, kOriginRefused);
    }
    EXPECT_EQ(ws.status, 403) << ws.raw;
    EXPECT_EQ(ws.body, "Origin not allowed");
  }
  // Only the POSTs with an allowed Host reached the journal.
  const Json entries = Json::parse(get(b.port(), "/api/journal").body).at("entries");
  std::size_t allowed = 0;
  for (const auto& c : cases) allowed += c.allowed ? 1 : 0;
  EXPECT_EQ(entries.size(), allowed);
}

}  // namespace
