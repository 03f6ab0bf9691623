// Command-line options of corvalink-live-sim.
#pragma once

#include <string>
#include <vector>

namespace corvalink::sim {

inline constexpr int kDefaultTcpPort = 9877;   // the control script's port
inline constexpr int kDefaultUdpPort = 9878;   // the smooth device's port
inline constexpr int kDefaultPushPort = 9879;  // where the bridge listens for pushed state

struct Options {
  int port = kDefaultTcpPort;
  int udp_port = kDefaultUdpPort;
  std::string set = "demo";  // "demo", "empty" or a track count
  std::string set_file;      // overrides `set` when given
  bool push = true;          // push what changes in the set, as Live's control script does
  double push_rate = 0.0;    // Hz of the session info pushed besides; 0 pushes none
  int push_port = kDefaultPushPort;
  bool smooth_device = false;
  int smooth_track = 0;
  bool help = false;
};

struct ParsedOptions {
  Options options;
  std::string error;  // empty when the command line was valid
};

// `args` excludes the program name. Accepts "--flag value" and "--flag=value".
ParsedOptions parse_options(const std::vector<std::string>& args);
std::string usage();

}  // namespace corvalink::sim
