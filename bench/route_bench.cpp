// Load driver for one whole control request, printing p50/p99/mean latencies: POST
// /api/transport {"action":"play"} through the bridge, next to LiveClient::cmd("start_playback")
// alone, both against the same simulator, plus rows that split the route's own share.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "json/json.h"
#include "live/live_client.h"
#include "live/live_protocol.h"
#include "platform/socket.h"
#include "support/bridge.h"
#include "support/http_client.h"
#include "support/live_secret.h"
#include "support/sim.h"
#include "support/sim_client.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

// Rounds before measuring (connections, caches, the bridge's link to the simulator), then
// measured rounds; each round takes one sample of every row, in a rotating order, so that
// machine noise falls on all rows alike. Just under 1 ms a round on a quiet machine.
constexpr int kWarmupRounds = 300;
constexpr int kRounds = 4000;
// A stuck answer counts as a failed sample instead of hanging the run.
constexpr int kAnswerTimeoutMs = 2000;

const std::string kPlayBody = R"({"action":"play"})";
// An action the route refuses with 400 before any Live command: the whole HTTP path without Live.
const std::string kUnknownBody = R"({"action":"no_such_action"})";

std::string post_request(const std::string& body) {
  return "POST /api/transport HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// One request on a fresh connection, read until the server closes, as a phone's request goes.
// Returns the answer's bytes (empty on failure) and stores the elapsed time; closing our end is
// left out of the time, since the answer is complete by then.
std::string exchange(int port, const std::string& request, Clock::duration& elapsed) {
  std::string answer;
  const auto t0 = Clock::now();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to = loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    set_recv_timeout(fd, kAnswerTimeoutMs);
    if (send_all(fd, request)) {
      char buf[4096];
      ssize_t n;
      while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<std::size_t>(n));
      if (n < 0) answer.clear();  // timed out: not a whole answer
    }
  }
  elapsed = Clock::now() - t0;
  ::close(fd);
  return answer;
}

bool is_ok_answer(const std::string& raw, int status) {
  HttpResponse r = parse_response(raw);
  if (r.status != status) return false;
  try {
    Json body = Json::parse(r.body);
    return status == 200 ? body.at("ok").as_bool() && body.get_object().count("result") > 0
                         : !body.at("ok").as_bool();
  } catch (const std::exception&) {
    return false;
  }
}

// The floor of a connection per request: a loopback server that accepts, reads the request in
// one receive, writes a fixed answer of the route's size and closes. With `thread_per_connection`
// each connection is served on a new thread, as the bridge serves them, so that the thread's
// creation and first wake-up show on their own. What the bridge adds above that is reading and
// parsing the request, the policy, routing and building the answer.
class FixedHttpPeer {
 public:
  FixedHttpPeer(std::string answer, bool thread_per_connection)
      : answer_(std::move(answer)), thread_per_connection_(thread_per_connection) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listen_fd_, kBacklog);
    socklen_t len = sizeof a;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~FixedHttpPeer() {
    ::shutdown(listen_fd_, SHUT_RDWR);  // wakes accept
    thread_.join();
    ::close(listen_fd_);
  }
  int port() const { return port_; }

 private:
  static constexpr int kBacklog = 16;

  void accept_loop() {
    while (true) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      if (thread_per_connection_) {
        // Joined at once: the driver sends one request at a time, and joining keeps no thread
        // alive past the destructor. The client is answered before the join returns.
        std::thread([this, fd] { serve(fd); }).join();
      } else {
        serve(fd);
      }
    }
  }

  void serve(int fd) const {
    char buf[4096];
    if (::recv(fd, buf, sizeof buf, 0) > 0) send_all(fd, answer_);
    ::close(fd);
  }

  const std::string answer_;
  const bool thread_per_connection_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

struct Row {
  const char* name;
  std::function<bool(Clock::duration&)> sample;  // false: failed, not recorded
  std::vector<double> us{};
  int failures = 0;
};

struct Stats {
  double p50 = 0, p99 = 0, mean = 0;
};

Stats stats_of(std::vector<double> us) {
  Stats s;
  if (us.empty()) return s;
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * static_cast<double>(us.size())))]; };
  s.p50 = at(0.50);
  s.p99 = at(0.99);
  s.mean = std::accumulate(us.begin(), us.end(), 0.0) / static_cast<double>(us.size());
  return s;
}

void report(const Row& row) {
  const Stats s = stats_of(row.us);
  std::printf("%-46s n=%-5zu p50=%8.1f us  p99=%8.1f us  mean=%8.1f us  failed=%d\n", row.name,
              row.us.size(), s.p50, s.p99, s.mean, row.failures);
}

}  // namespace

int main() {
  SimProcess sim;
  Bridge bridge{BridgeOptions{.env = bridge_env_for(sim)}};
  LiveClient live("127.0.0.1", sim.tcp_port(), sim.udp_port(), kTestLiveSecret);
  const int bridge_port = bridge.port();
  const std::string play = post_request(kPlayBody);
  const std::string unknown = post_request(kUnknownBody);

  // The floor answers with what the route answers, so both carry the same bytes back.
  Clock::duration ignored{};
  const std::string route_answer = exchange(bridge_port, play, ignored);
  if (!is_ok_answer(route_answer, 200)) {
    std::fprintf(stderr, "POST /api/transport play did not answer 200 ok:\n%s\n", route_answer.c_str());
    return 1;
  }
  FixedHttpPeer floor(route_answer, false);
  FixedHttpPeer threaded_floor(route_answer, true);

  std::array<Row, 5> rows{{
      {"POST /api/transport play (whole route)",
       [&](Clock::duration& d) { return is_ok_answer(exchange(bridge_port, play, d), 200); }},
      {"LiveClient::cmd start_playback",
       [&](Clock::duration& d) {
         try {
           const auto t0 = Clock::now();
           Json r = live.cmd(live_cmd::kStartPlayback, Json::object());
           d = Clock::now() - t0;
           return r.is_object();
         } catch (const std::exception&) {
           return false;
         }
       }},
      {"POST /api/transport unknown action (400)",
       [&](Clock::duration& d) { return is_ok_answer(exchange(bridge_port, unknown, d), 400); }},
      {"connection floor (fixed answer, loopback)",
       [&](Clock::duration& d) { return !exchange(floor.port(), play, d).empty(); }},
      {"connection floor, a thread per connection",
       [&](Clock::duration& d) { return !exchange(threaded_floor.port(), play, d).empty(); }},
  }};

  for (int round = -kWarmupRounds; round < kRounds; ++round) {
    const std::size_t first = static_cast<std::size_t>(round + kWarmupRounds) % rows.size();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      Row& row = rows[(first + k) % rows.size()];
      Clock::duration d{};
      const bool ok = row.sample(d);
      if (round < 0) continue;
      if (ok) {
        row.us.push_back(micros(d));
      } else {
        ++row.failures;
      }
    }
  }

  for (const Row& row : rows) report(row);
  const Stats route = stats_of(rows[0].us);
  const Stats cmd = stats_of(rows[1].us);
  if (cmd.p50 > 0 && cmd.mean > 0) {
    std::printf("route / cmd: p50 %.2fx, mean %.2fx (route adds %.1f us at p50, %.1f us on average)\n",
                route.p50 / cmd.p50, route.mean / cmd.mean, route.p50 - cmd.p50, route.mean - cmd.mean);
  }
  return 0;
}
