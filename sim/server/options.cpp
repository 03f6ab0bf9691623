// Command-line parsing: every flag checked, with a message naming the bad one.
#include "sim/server/options.h"

#include <charconv>
#include <cmath>

#include "sim/data/demo_set.h"
#include "sim/server/pusher.h"

namespace corvalink::sim {

namespace {

constexpr int kMaxPort = 65535;

bool to_int(const std::string& s, int& out) {
  const char* end = s.data() + s.size();
  auto r = std::from_chars(s.data(), end, out);
  return r.ec == std::errc() && r.ptr == end;
}

bool to_double(const std::string& s, double& out) {
  const char* end = s.data() + s.size();
  auto r = std::from_chars(s.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

bool valid_set(const std::string& s) {
  if (s == "demo" || s == "empty") return true;
  int n = 0;
  return to_int(s, n) && n >= 1 && n <= kMaxGenericTracks;
}

}  // namespace

std::string usage() {
  return "Usage: corvalink-live-sim [options]\n"
         "Stands in for Ableton Live with its control script (TCP, JSON commands) and the Max for\n"
         "Live smooth device (UDP, OSC), serving an in-memory Live set on 127.0.0.1.\n"
         "\n"
         "  --port N            TCP port of the control script (default 9877; 0: any free port)\n"
         "  --udp-port N        UDP port of the smooth device (default 9878; 0: any free port)\n"
         "  --set NAME          demo (default), empty, or a number of generic tracks (1-4096)\n"
         "  --set-file PATH     load the set from a JSON set description instead\n"
         "  --push-port N       where pushed datagrams go on 127.0.0.1 (default 9879)\n"
         "  --no-push           do not push what changes in the set (pushed by default)\n"
         "  --push-rate HZ      also push the whole session info at this rate (default 0: off)\n"
         "  --smooth-device     put the Max for Live smooth device in the set\n"
         "  --smooth-track N    the track that holds it (default 0)\n"
         "  -h, --help          print this help\n"
         "\n"
         "Prints one line \"[corvalink-live-sim] ready on 127.0.0.1:<port> (udp <port>, set <name>,\n"
         "<n> tracks)\" once serving; SIGINT or SIGTERM stops it.\n";
}

ParsedOptions parse_options(const std::vector<std::string>& args) {
  ParsedOptions r;
  Options& o = r.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::string value;
    bool has_value = false;
    if (const std::size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
      has_value = true;
    }
    auto take = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    auto fail = [&](const std::string& why) {
      r.error = flag + ": " + why;
      return r;
    };
    auto port = [&](int& out) { return take() && to_int(value, out) && out >= 0 && out <= kMaxPort; };
    if (flag == "-h" || flag == "--help") {
      o.help = true;
    } else if (flag == "--port") {
      if (!port(o.port)) return fail("expects a port number (0-65535)");
    } else if (flag == "--udp-port") {
      if (!port(o.udp_port)) return fail("expects a port number (0-65535)");
    } else if (flag == "--push-port") {
      if (!port(o.push_port) || o.push_port == 0) return fail("expects a port number (1-65535)");
    } else if (flag == "--no-push") {
      o.push = false;
    } else if (flag == "--set") {
      if (!take() || !valid_set(value)) return fail("expects demo, empty or a track count from 1 to 4096");
      o.set = value;
    } else if (flag == "--set-file") {
      if (!take() || value.empty()) return fail("expects a file path");
      o.set_file = value;
    } else if (flag == "--push-rate") {
      if (!take() || !to_double(value, o.push_rate) || o.push_rate < 0.0 || o.push_rate > kMaxPushRate) {
        return fail("expects a rate in Hz from 0 to 1000");
      }
    } else if (flag == "--smooth-device") {
      o.smooth_device = true;
    } else if (flag == "--smooth-track") {
      if (!take() || !to_int(value, o.smooth_track) || o.smooth_track < 0) return fail("expects a track index");
      o.smooth_device = true;
    } else {
      r.error = "unknown option " + args[i];
      return r;
    }
  }
  return r;
}

}  // namespace corvalink::sim
