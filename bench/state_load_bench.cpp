// Load driver for GET /api/state against the real bridge process while its snapshot cache
// expires: the simulator holds a generated set, N threads each ask for the light snapshot in a
// loop (one request per connection, as the web app does), and the simulator's command log tells
// how many builds each expiry cost. Prints the requests' latency, one rebuild alone (a request
// after a quiet spell longer than the cache's life), their ratio, and builds per expiry.
//
//   state_load_bench [--threads N] [--seconds S] [--tracks N] [--cold N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "latency_summary.h"
#include "live/live_protocol.h"
#include "live/snapshot.h"
#include "platform/socket.h"
#include "support/bridge.h"
#include "support/sim.h"
#include "support/sim_client.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultThreads = 16;
constexpr int kDefaultSeconds = 10;
constexpr int kDefaultTracks = 64;
constexpr int kDefaultColdSamples = 5;
// Quiet spell before a cold request and before the load: longer than the cache's life.
constexpr auto kQuiet = std::chrono::milliseconds(static_cast<int>(kSnapshotCacheSeconds * 1000) + 300);
// Builds of one expiry start within one build's time of each other (milliseconds); builds of
// successive expiries at least the cache's life apart. Starts closer than this are one expiry.
constexpr double kSameExpirySeconds = 1.0;
constexpr int kAnswerTimeoutMs = 10000;

const std::string kRequest = "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

struct Options {
  int threads = kDefaultThreads;
  int seconds = kDefaultSeconds;
  int tracks = kDefaultTracks;
  int cold = kDefaultColdSamples;
};

std::optional<Options> parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (flag == "--threads") {
      o.threads = value;
    } else if (flag == "--seconds") {
      o.seconds = value;
    } else if (flag == "--tracks") {
      o.tracks = value;
    } else if (flag == "--cold") {
      o.cold = value;
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || o.threads < 1 || o.seconds < 1 || o.tracks < 1 || o.cold < 1) return std::nullopt;
  return o;
}

// Steady seconds, the simulator's clock for its log (both read CLOCK_MONOTONIC).
double now_seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// One request, from connect until the bridge closes after its answer.
struct Exchange {
  double start = 0, end = 0;  // steady seconds
  bool ok = false;            // a whole 200 answer
  std::size_t bytes = 0;      // the whole answer, head included
  double ms() const { return (end - start) * 1000; }
};

Exchange get_state(int port) {
  Exchange x;
  x.start = now_seconds();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port));
  std::string head;
  ssize_t n = -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    set_recv_timeout(fd, kAnswerTimeoutMs);
    if (send_all(fd, kRequest)) {
      static thread_local char buf[65536];
      while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
        x.bytes += static_cast<std::size_t>(n);
        if (head.size() < 16) head.append(buf, static_cast<std::size_t>(std::min<ssize_t>(n, 16)));
      }
    }
  }
  x.end = now_seconds();
  ::close(fd);
  x.ok = n == 0 && head.rfind("HTTP/1.1 200", 0) == 0;
  return x;
}

// Arrival times of the commands that open each build and of all commands, from the log.
struct BuildLog {
  std::vector<double> starts;  // "get_track_info" of track 0: only a snapshot build asks it
  int session_infos = 0;
  int commands = 0;
};

BuildLog read_builds(SimProcess& sim) {
  BuildLog b;
  const Json log = sim.result("sim_log", JsonObject{{"ts", true}, {"clear", true}});
  for (const Json& e : log.get_array()) {
    const std::string type = e.at("type").as_string_or("");
    if (type.rfind("sim_", 0) == 0) continue;
    ++b.commands;
    if (type == live_cmd::kGetSessionInfo) ++b.session_infos;
    if (type == live_cmd::kGetTrackInfo && e.at("params").at(live_key::kTrackIndex).as_int(-1) == 0) {
      b.starts.push_back(e.at("ts").as_number());
    }
  }
  std::sort(b.starts.begin(), b.starts.end());
  return b;
}

// Build starts grouped into expiries; the size of each group.
std::vector<int> builds_per_expiry(const std::vector<double>& starts) {
  std::vector<int> groups;
  double group_start = -1e9;
  for (double s : starts) {
    if (s - group_start > kSameExpirySeconds) {
      groups.push_back(0);
      group_start = s;
    }
    ++groups.back();
  }
  return groups;
}

bool meets_a_build(const Exchange& x, const std::vector<double>& starts) {
  auto it = std::lower_bound(starts.begin(), starts.end(), x.start);
  return it != starts.end() && *it <= x.end;
}

int run(const Options& o) {
  SimProcess sim({"--set", std::to_string(o.tracks)});
  Bridge bridge{BridgeOptions{.env = bridge_env_for(sim)}};
  if (!get_state(bridge.port()).ok) {
    std::fprintf(stderr, "the bridge did not answer /api/state with 200\n");
    return 1;
  }

  // Each cold request is followed at once by a second one, served from the cache it filled:
  // what answering alone costs, without a build.
  read_builds(sim);  // empties the log
  std::vector<double> cold, cached;
  std::size_t answer_bytes = 0;
  for (int i = 0; i < o.cold; ++i) {
    std::this_thread::sleep_for(kQuiet);
    const Exchange x = get_state(bridge.port());
    const Exchange y = get_state(bridge.port());
    if (x.ok) cold.push_back(x.ms());
    if (y.ok) cached.push_back(y.ms());
    answer_bytes = x.bytes;
  }
  const BuildLog cold_log = read_builds(sim);  // also empties the log for the load
  const double rebuild = bench::median(cold);

  std::this_thread::sleep_for(kQuiet);
  const double until = now_seconds() + o.seconds;
  std::vector<std::vector<Exchange>> per_thread(static_cast<std::size_t>(o.threads));
  {
    std::vector<std::jthread> threads;
    for (auto& mine : per_thread) {
      threads.emplace_back([&mine, port = bridge.port(), until] {
        while (now_seconds() < until) mine.push_back(get_state(port));
      });
    }
  }
  const BuildLog load_log = read_builds(sim);

  std::vector<double> all, met;
  int failed = 0;
  for (const auto& mine : per_thread) {
    for (const Exchange& x : mine) {
      if (!x.ok) {
        ++failed;
        continue;
      }
      all.push_back(x.ms());
      if (meets_a_build(x, load_log.starts)) met.push_back(x.ms());
    }
  }
  const auto groups = builds_per_expiry(load_log.starts);
  const auto summary = bench::summarize(all);

  std::printf("GET /api/state (light), %d tracks (answer %zu bytes), %d threads for %d s: %zu answers (%.0f/s), "
              "%d failed\n",
              o.tracks, answer_bytes, o.threads, o.seconds, all.size(), static_cast<double>(all.size()) / o.seconds,
              failed);
  std::printf("one rebuild alone (after %.1f s quiet), median of %zu: %.3f ms  [", kQuiet.count() / 1000.0,
              cold.size(), rebuild);
  for (double c : cold) std::printf(" %.3f", c);
  std::printf(" ]  builds seen: %zu\n", cold_log.starts.size());
  std::printf("one cached answer alone, median of %zu: %.3f ms\n", cached.size(), bench::median(cached));
  bench::print_summary("all requests", summary, "ms");
  bench::print_summary("requests during which a build began", bench::summarize(met), "ms");
  std::printf("p99 / one rebuild: %.2f\n", rebuild > 0 ? summary.p99 / rebuild : 0.0);
  std::printf("builds: %zu in %zu expiries (most in one expiry: %d); %d commands, %d get_session_info\n",
              load_log.starts.size(), groups.size(), groups.empty() ? 0 : *std::max_element(groups.begin(), groups.end()),
              load_log.commands, load_log.session_infos);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto o = parse_options(argc, argv);
  if (!o) {
    std::fprintf(stderr, "usage: %s [--threads N] [--seconds S] [--tracks N] [--cold N]\n", argv[0]);
    return 2;
  }
  return run(*o);
}
