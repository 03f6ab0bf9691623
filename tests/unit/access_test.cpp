// Access decisions: the origin and Host allow-lists, the token carriers and the loopback exemption.
#include <gtest/gtest.h>

#include "api/access.h"
#include "api/authority.h"

using namespace corvalink;

namespace {

// Runs the access checks as tables: each row holds an input, the expected verdict and a reason,
// and SCOPED_TRACE carries that reason into a failure message. The origin and Host tests pass one
// string to one predicate, and the Host check also takes a callable that answers whether a host is
// this machine. The token tests work from the outside in: first the whole decision from headers
// and query, then how the carriers are classified, then the bare comparison. The tests share no
// state and can run in any order.
TEST(IsAllowedOrigin, Table) {
  struct Case {
    const char* origin;
    bool allowed;
    const char* why;
  };
  const Case cases[] = {
      {"", true, "no origin: same-origin or a non-browser client"},
      {"http://localhost:8080", true, "localhost with a port"},
      {"http://LOCALHOST", true, "the host is compared without case"},
      {"http://127.0.0.1", true, "IPv4 loopback"},
      {"http://127.8.9.10:80", true, "all of 127/8"},
      {"https://studio.local", true, "mDNS name over https"},
      {"http://x.local", true, "one label under .local"},
      {"http://Studio-Mac.LOCAL:8899", true, "mixed-case mDNS name with a port"},
      {"http://192.168.1.20", true, "192.168/16"},
      {"http://10.0.0.5", true, "10/8"},
      {"http://172.16.0.1", true, "lowest of 172.16/12"},
      {"http://172.31.255.255", true, "highest of 172.16/12"},
      {"http://[::1]:8899", true, "bracketed IPv6 loopback"},
      {"http://[0:0:0:0:0:0:0:1]", true, "IPv6 loopback written out"},
      // What a page on a foreign name could send.
      {"http://10.evil.com", false, "a name that begins like 10/8"},
      {"http://192.168.1.20.evil.com", false, "a name that begins like a private address"},
      {"http://172.evil.com", false, "a name that begins like 172."},
      {"http://evil.com#.local", false, "a fragment that ends in .local"},
      {"HTTP://EVIL.LOCAL", false, "a scheme no browser writes in capitals"},
      {"http://evil.local.evil.com", false, ".local inside the name"},
      {"http://localhost.evil.com", false, "localhost must be the whole host"},
      {"http://user@localhost", false, "userinfo"},
      {"http://evil.com@localhost", false, "userinfo that names a foreign host"},
      {"http://localhost/", false, "a path, even a single slash"},
      {"http://a.local:80/x", false, "a path after the port"},
      {"http://localhost?x", false, "a query"},
      {"http://localhost#x", false, "a fragment"},
      {"http://localhost:", false, "an empty port"},
      {"http://localhost:65536", false, "a port past 65535"},
      {"http://localhost:65535", true, "the highest port"},
      {"http://localhost:80x", false, "a port with a letter"},
      {"http://.local", false, "nothing before .local"},
      {"http://a..local", false, "an empty label"},
      {"http://local", false, "local alone is not under .local"},
      {"http://172.15.0.1", false, "just below 172.16/12"},
      {"http://172.32.0.1", false, "just above 172.16/12"},
      {"http://172.99.1.1", false, "172. outside 172.16/12"},
      {"http://11.0.0.1", false, "public address"},
      {"http://010.0.0.5", false, "a leading zero (octal to some parsers)"},
      {"http://127.1", false, "a short form no browser sends"},
      {"http://10.0.0.256", false, "an octet past 255"},
      {"http://[::2]", false, "IPv6 other than loopback"},
      {"http://[::1", false, "an unclosed bracket"},
      {"http://[::ffff:127.0.0.1]", false, "IPv4-mapped IPv6"},
      {"https://evil.example.com", false, "public host"},
      {"app://10.0.0.5", false, "a scheme other than http and https"},
      {"://localhost", false, "an empty scheme"},
      {"file://", false, "a file page"},
      {"null", false, "opaque origin, no scheme separator"},
      {"http://", false, "no host"},
  };
  for (const auto& c : cases) {
    // The first operand is made a std::string because two char pointers cannot be joined with +.
    SCOPED_TRACE(std::string(c.origin) + ": " + c.why);
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(is_allowed_origin(c.origin), c.allowed);
  }
}

// A Host value has no scheme, so a row is a bare host with an optional port. The refusal of
// foreign names is what counters DNS rebinding: a browser sends the name from the page's URL in
// Host even when that name resolves to this machine, so evil.example:8899 gives itself away.
TEST(IsAllowedHost, Table) {
  // This machine, as the interface list and the machine name would give it.
  const ThisMachineTest this_machine = [](std::string_view host) {
    // Matches exact lower-case text, without a port and with the brackets kept on IPv6.
    // STUDIO-MAC:8899 can therefore pass only if is_allowed_host removes the port and folds the
    // case before it asks.
    return host == "203.0.113.7" || host == "studio-mac" || host == "[2001:db8::7]";
  };
  struct Case {
    const char* host;
    bool allowed;
    const char* why;
  };
  const Case cases[] = {
      {"", true, "an empty Host: an HTTP/1.0 client"},
      {"127.0.0.1:8899", true, "loopback with the port"},
      {"localhost", true, "localhost without a port"},
      {"[::1]:8899", true, "IPv6 loopback"},
      {"corvalink-studio.local:8899", true, "the advertised mDNS name"},
      {"192.168.1.20:8899", true, "a LAN address"},
      {"203.0.113.7:8899", true, "this machine's public address"},
      {"STUDIO-MAC:8899", true, "this machine's name, any case"},
      {"[2001:db8::7]:8899", true, "this machine's IPv6 address"},
      {"evil.example:8899", false, "a rebinding name"},
      {"evil.example", false, "a rebinding name without a port"},
      {"10.evil.com", false, "a name that begins like 10/8"},
      {"203.0.113.8", false, "another public address"},
      {"studio-mac.evil.com", false, "this machine's name as a prefix"},
      {"localhost:8899/x", false, "a path"},
      {"user@localhost", false, "userinfo"},
      {"localhost:99999", false, "a port past 65535"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + ": " + c.why);
    EXPECT_EQ(is_allowed_host(c.host, this_machine), c.allowed);
  }
}

// The rows fix three steps. An empty token lets everyone in; a local request passes without a
// token while enforce_local is false; otherwise the carriers that are not blank must agree with
// each other and equal the token.
TEST(AuthAllows, Table) {
  struct Case {
    std::string token;
    bool enforce_local;
    bool local;
    HeaderMap headers;
    std::string query;
    bool allowed;
    const char* why;
  };
  // Two query rows show the decoding: sec%72et becomes secret because %72 is r, and +secret%20
  // becomes secret with a blank on either side, which is then trimmed. A wrong header beside a
  // right query is refused, since accepting either one would let a single request try several
  // tokens.
  const Case cases[] = {
      {"", true, false, {}, "", true, "no token: access control off"},
      {"PIN234", false, true, {}, "", true, "the machine itself needs no PIN"},
      {"PIN234", false, false, {}, "", false, "another machine needs the PIN"},
      {"secret", true, true, {}, "", false, "an environment token binds loopback too"},
      {"secret", true, false, {{"x-corvalink-token", "secret"}}, "", true, "first header"},
      {"secret", true, false, {{"x-tessarune-token", "secret"}}, "", true, "second header"},
      {"secret", true, false, {}, "a=1&token=secret", true, "query parameter"},
      {"secret", true, false, {}, "token=sec%72et", true, "query parameter is decoded"},
      {"secret", true, false, {{"x-corvalink-token", "secret"}}, "token=secret", true,
       "the same token in two carriers"},
      {"secret", true, false, {{"x-corvalink-token", ""}}, "token=secret", true, "an empty carrier is absent"},
      {"secret", true, false, {{"x-corvalink-token", "wrong"}}, "token=secret", false,
       "carriers that differ: one request is one guess"},
      {"secret", true, false, {{"x-corvalink-token", "wrong"}, {"x-tessarune-token", "secret"}}, "", false,
       "two headers that differ"},
      {"secret", true, false, {{"x-corvalink-token", "secre"}}, "", false, "prefix is not equal"},
      {"secret", true, false, {{"x-corvalink-token", "secret \t"}}, "", true, "blanks after a pasted PIN dropped"},
      {"secret", true, false, {}, "token=+secret%20", true, "and around the query's too"},
      {"secret", true, false, {{"x-corvalink-token", " "}}, "token=secret", true, "a blank carrier is absent"},
      {"secret", true, false, {{"x-corvalink-token", "sec ret"}}, "", false, "blanks inside are kept"},
      {"secret", true, false, {{"x-corvalink-token", "SECRET"}}, "", false, "case matters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(auth_allows(c.token, c.enforce_local, c.local, c.headers, parse_qs(c.query)), c.allowed);
  }
}

// Tells a request that offered nothing from one that offered a token, so that a missing token need
// not be treated as a wrong one. Carriers that are present but empty also count as kNone, and a in
// the header against b in the query is kConflicting.
TEST(PresentedToken, NoCarrierIsNotAGuess) {
  EXPECT_EQ(presented_token({}, {}).kind, PresentedToken::Kind::kNone);
  EXPECT_EQ(presented_token({{"x-corvalink-token", ""}}, parse_qs("token=")).kind, PresentedToken::Kind::kNone);
  EXPECT_EQ(presented_token({{"x-corvalink-token", "a"}}, parse_qs("token=b")).kind, PresentedToken::Kind::kConflicting);
}

// Unequal lengths are tried in both argument orders, and a differing byte at the first and at the
// last position, so a comparison that stops at the shorter string or skips an end would fail.
TEST(TokensEqual, ComparesLengthAndEveryByte) {
  EXPECT_TRUE(tokens_equal("", ""));
  EXPECT_TRUE(tokens_equal("ABC234", "ABC234"));
  EXPECT_FALSE(tokens_equal("ABC234", "ABC23"));
  EXPECT_FALSE(tokens_equal("ABC23", "ABC234"));
  EXPECT_FALSE(tokens_equal("ABC234", "XBC234"));
  EXPECT_FALSE(tokens_equal("ABC234", "ABC23X"));
  // The explicit length 2 keeps the NUL as a second byte. Without it the string would end at the
  // NUL and be equal to "A".
  EXPECT_FALSE(tokens_equal("A", std::string("A\0", 2)));
}

}  // namespace
