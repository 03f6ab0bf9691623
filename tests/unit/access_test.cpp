// Access decisions: the origin allow-list, the token carriers and the loopback exemption.
#include <gtest/gtest.h>

#include "api/access.h"

using namespace corvalink;

namespace {

TEST(IsAllowedOrigin, Table) {
  struct Case {
    const char* origin;
    bool allowed;
    const char* why;
  };
  const Case cases[] = {
      {"", true, "no origin: same-origin or a non-browser client"},
      {"http://localhost:8080", true, "localhost with a port"},
      {"http://LOCALHOST", true, "lower-cased before the test"},
      {"http://127.0.0.1", true, "IPv4 loopback"},
      {"https://studio.local", true, "mDNS name"},
      {"http://a.local:80/x", true, "port and path cut off"},
      {"http://.local", false, "too short to be a host under .local"},
      {"http://x.local", true, "seven characters is enough"},
      {"http://192.168.1.20", true, "private range"},
      {"http://10.0.0.5", true, "private range"},
      {"http://172.99.1.1", true, "any 172. address counts"},
      {"http://10.example", true, "prefix test only"},
      {"app://10.0.0.5", true, "the scheme is not examined"},
      {"://localhost", true, "even an empty scheme"},
      {"https://evil.example.com", false, "public host"},
      {"null", false, "no scheme separator"},
      {"http://11.0.0.1", false, "public address"},
      {"http://[::1]:8899", false, "cutting at the first colon leaves only ["},
      {"http://localhost.evil.com", false, "localhost must be the whole host"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin) + ": " + c.why);
    EXPECT_EQ(is_allowed_origin(c.origin), c.allowed);
  }
}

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
  const Case cases[] = {
      {"", true, false, {}, "", true, "no token: access control off"},
      {"PIN234", false, true, {}, "", true, "the machine itself needs no PIN"},
      {"PIN234", false, false, {}, "", false, "another machine needs the PIN"},
      {"secret", true, true, {}, "", false, "an environment token binds loopback too"},
      {"secret", true, false, {{"x-corvalink-token", "secret"}}, "", true, "first header"},
      {"secret", true, false, {{"x-tessarune-token", "secret"}}, "", true, "second header"},
      {"secret", true, false, {}, "a=1&token=secret", true, "query parameter"},
      {"secret", true, false, {}, "token=sec%72et", true, "query parameter is decoded"},
      {"secret", true, false, {{"x-corvalink-token", "wrong"}}, "token=secret", true,
       "a wrong carrier does not stop the next"},
      {"secret", true, false, {{"x-corvalink-token", "secre"}}, "", false, "prefix is not equal"},
      {"secret", true, false, {{"x-corvalink-token", "secret "}}, "", false, "trailing blank kept"},
      {"secret", true, false, {{"x-corvalink-token", "SECRET"}}, "", false, "case matters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(auth_allows(c.token, c.enforce_local, c.local, c.headers, c.query), c.allowed);
  }
}

TEST(TokensEqual, ComparesLengthAndEveryByte) {
  EXPECT_TRUE(tokens_equal("", ""));
  EXPECT_TRUE(tokens_equal("ABC234", "ABC234"));
  EXPECT_FALSE(tokens_equal("ABC234", "ABC23"));
  EXPECT_FALSE(tokens_equal("ABC23", "ABC234"));
  EXPECT_FALSE(tokens_equal("ABC234", "XBC234"));
  EXPECT_FALSE(tokens_equal("ABC234", "ABC23X"));
  EXPECT_FALSE(tokens_equal("A", std::string("A\0", 2)));
}

}  // namespace
