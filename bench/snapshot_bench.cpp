// The set snapshot build against the simulator (--set 8, 64, 256 tracks), light and full: time
// per build and per Live command, next to the bare round trip of one small command, which is the
// floor since every command is one exchange. "bridge_share" is the part of the build time that
// is not round trips at that floor (JSON building and parsing on both sides, and the
// simulator's own work on larger answers). BM_SameCommandsOnly replays a build's exact commands
// through LiveClient::cmd without assembling the document, which splits that share in two:
// exchanging and parsing the real answers, and the snapshot assembly itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "live/live_client.h"
#include "live/snapshot.h"
#include "support/live_secret.h"
#include "support/process.h"

using namespace corvalink;

namespace {

using Clock = std::chrono::steady_clock;

// Round trips averaged for the floor, per benchmark run.
constexpr int kFloorSamples = 500;

// One simulator per set size, started on first use and kept for the whole run.
struct SimForSet {
  std::unique_ptr<testsupport::Process> proc;
  std::unique_ptr<LiveClient> live;
};

LiveClient* live_for_set(int tracks) {
  static std::map<int, SimForSet> sims;
  auto it = sims.find(tracks);
  if (it != sims.end()) return it->second.live.get();
  testsupport::ProcessOptions opts;
  opts.path = testsupport::bin_path("corvalink-live-sim");
  opts.args = {"--port", "0", "--udp-port", "0", "--set", std::to_string(tracks)};
  static testsupport::TempDir home;  // the secret the simulators check, for the whole run
  testsupport::write_live_secret(home.path());
  opts.env["HOME"] = home.path();
  SimForSet s;
  s.proc = std::make_unique<testsupport::Process>(opts);
  auto line = s.proc->wait_for_stdout(" ready on ");
  std::smatch m;
  if (!line || !std::regex_search(*line, m, std::regex(R"(127\.0\.0\.1:([0-9]+) \(udp ([0-9]+))"))) return nullptr;
  s.live = std::make_unique<LiveClient>("127.0.0.1", std::stoi(m[1]), std::stoi(m[2]), testsupport::kTestLiveSecret);
  LiveClient* live = s.live.get();
  sims.emplace(tracks, std::move(s));
  return live;
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Mean seconds of one "get_session_info" exchange: the smallest command there is.
double round_trip_floor(LiveClient& live) {
  for (int i = 0; i < 20; ++i) live.cmd("get_session_info", Json::object());  // warm up
  const auto t0 = Clock::now();
  for (int i = 0; i < kFloorSamples; ++i) benchmark::DoNotOptimize(live.cmd("get_session_info", Json::object()));
  return seconds_since(t0) / kFloorSamples;
}

void BM_SnapshotBuild(benchmark::State& state) {
  const int tracks = static_cast<int>(state.range(0));
  const bool full = state.range(1) != 0;
  LiveClient* live = live_for_set(tracks);
  if (!live) return state.SkipWithError("simulator did not start");

  std::int64_t commands = 0;
  const LiveCommand cmd = [&](const std::string& type, const Json& params) {
    ++commands;
    return live->cmd(type, params);
  };
  const double floor = round_trip_floor(*live);

  double total = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(build_snapshot(full, one_at_a_time(cmd), BridgeFacts{}));
    total += seconds_since(t0);
  }
  const auto builds = static_cast<double>(state.iterations());
  const double per_build = total / builds;
  const double per_build_cmds = static_cast<double>(commands) / builds;
  state.counters["cmds"] = per_build_cmds;
  state.counters["us_per_cmd"] = per_build * 1e6 / per_build_cmds;
  state.counters["floor_us"] = floor * 1e6;
  state.counters["bridge_share"] = 1.0 - per_build_cmds * floor / per_build;
}

void BM_SameCommandsOnly(benchmark::State& state) {
  const int tracks = static_cast<int>(state.range(0));
  const bool full = state.range(1) != 0;
  LiveClient* live = live_for_set(tracks);
  if (!live) return state.SkipWithError("simulator did not start");

  std::vector<std::pair<std::string, Json>> sent;
  build_snapshot(full, one_at_a_time([&](const std::string& type, const Json& params) {
    sent.emplace_back(type, params);
    return live->cmd(type, params);
  }), BridgeFacts{});
  for (auto _ : state) {
    for (const auto& [type, params] : sent) benchmark::DoNotOptimize(live->cmd(type, params));
  }
  state.counters["cmds"] = static_cast<double>(sent.size());
}

}  // namespace

BENCHMARK(BM_SameCommandsOnly)
    ->ArgNames({"tracks", "full"})
    ->ArgsProduct({{8, 64, 256}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotBuild)
    ->ArgNames({"tracks", "full"})
    ->ArgsProduct({{8, 64, 256}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
