// The simulator's command line: every flag, both spellings, and refusals that name the flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/server/options.h"

using namespace corvalink;

namespace {

using corvalink::sim::parse_options;

// parse_options turns a list of arguments into options plus an error string, which is empty on
// success. The first test mixes the "--flag value" and "--flag=value" spellings in one call and
// then checks the defaults with no arguments. The second feeds one bad argument list at a time and
// compares the whole error, which starts with the flag at fault or names the unknown option.
TEST(SimOptions, ParsesEveryFlag) {
  auto r = parse_options({"--port", "0", "--udp-port=0", "--set", "64", "--push-rate", "20.5", "--push-port", "9900",
                          "--smooth-track", "2"});
  ASSERT_EQ(r.error, "");
  // Zero is a valid value for --port and --udp-port, while --push-port starts at 1 and refuses it
  // below.
  EXPECT_EQ(r.options.port, 0);
  EXPECT_EQ(r.options.udp_port, 0);
  EXPECT_EQ(r.options.set, "64");
  EXPECT_EQ(r.options.push_rate, 20.5);
  EXPECT_EQ(r.options.push_port, 9900);
  EXPECT_TRUE(r.options.smooth_device) << "--smooth-track implies the device";
  EXPECT_EQ(r.options.smooth_track, 2);

  auto d = parse_options({});
  EXPECT_EQ(d.options.port, 9877);
  EXPECT_EQ(d.options.udp_port, 9878);
  EXPECT_EQ(d.options.push_port, 9879);
  EXPECT_EQ(d.options.set, "demo");
  EXPECT_EQ(d.options.push_rate, 0.0);
  EXPECT_TRUE(parse_options({"--help"}).options.help);
}

TEST(SimOptions, RefusesBadValues) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // A flag with its value missing gets the same message as one with a bad value. The "nan" row
  // matters because NaN compares false with both limits, so a check for below 0 or above 1000
  // would let it through.
  const Case cases[] = {
      {{"--port", "70000"}, "--port: expects a port number (0-65535)"},
      {{"--port"}, "--port: expects a port number (0-65535)"},
      {{"--udp-port", "x"}, "--udp-port: expects a port number (0-65535)"},
      {{"--push-port", "0"}, "--push-port: expects a port number (1-65535)"},
      {{"--set", "full"}, "--set: expects demo, empty or a track count from 1 to 4096"},
      {{"--set", "0"}, "--set: expects demo, empty or a track count from 1 to 4096"},
      {{"--set=5000"}, "--set: expects demo, empty or a track count from 1 to 4096"},
      {{"--push-rate", "-1"}, "--push-rate: expects a rate in Hz from 0 to 1000"},
      {{"--push-rate", "nan"}, "--push-rate: expects a rate in Hz from 0 to 1000"},
      {{"--set-file="}, "--set-file: expects a file path"},
      {{"--verbose"}, "unknown option --verbose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(parse_options(c.args).error, c.error);
  }
}

}  // namespace
