// Load driver for the broadcast path of the real bridge process: the simulator and the bridge run
// as processes on loopback, N WebSocket sessions are opened through the bridge's "/ws" upgrade,
// and the driver pushes one numbered JSON datagram at a time to the bridge's UDP push listener,
// which relays it to every session. Prints the time from the datagram's send to its arrival at
// the first and at the last session, and the spread between them (p50/p99/max): as the driver
// read it, and as the kernel queued it on the socket, which leaves the driver's reading out.
// With --stuck N, the first N sessions stop reading once every session has joined (phones on a
// bad Wi-Fi); the figures are then those of the others. --pad BYTES pads each push, so that the
// stuck sessions' socket buffers fill within the run.
//
//   fanout_bench [--clients N] [--samples N] [--rate PER_SECOND] [--stuck N] [--pad BYTES]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "json/json.h"
#include "latency_summary.h"
#include "support/bridge.h"
#include "support/fake_peer.h"
#include "support/http_client.h"
#include "support/sim.h"
#include "support/sim_client.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

// The bridge admits at most 96 WebSocket sessions (three quarters of its 128 connection slots),
// so that is the most clients one run can hold.
constexpr int kDefaultClients = 96;
constexpr int kDefaultSamples = 1000;
constexpr double kDefaultRate = 20.0;  // pushes per second, the web app's push rate
// Pushes sent and discarded before measuring: the first ones find every session's thread, the
// bridge's allocator and the reader's buffers cold.
constexpr int kWarmupPushes = 50;
// Pushes, one every kJoinPeriod, until every session has one: proves that each has joined the
// hub (the 101 goes out before the session registers).
constexpr int kMaxJoinPushes = 100;
constexpr auto kJoinPeriod = std::chrono::milliseconds(100);
// How long after the last push stragglers are still awaited; a sample missing a client then
// counts as lost.
constexpr auto kStragglerWait = std::chrono::seconds(1);
constexpr auto kHandshakeTimeout = std::chrono::seconds(5);
constexpr auto kReaderPoll = std::chrono::milliseconds(50);

// Our pushes carry this member (beside their type), which no telemetry message has.
constexpr std::string_view kSeqKey = "\"fanout_seq\":";

struct Options {
  int clients = kDefaultClients;
  int samples = kDefaultSamples;
  double rate = kDefaultRate;
  int stuck = 0;
  int pad = 0;
};

// A push must fit one datagram of the push listener.
constexpr int kMaxPad = 8000;

std::optional<Options> parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--clients") {
      o.clients = std::atoi(value);
    } else if (flag == "--samples") {
      o.samples = std::atoi(value);
    } else if (flag == "--rate") {
      o.rate = std::atof(value);
    } else if (flag == "--stuck") {
      o.stuck = std::atoi(value);
    } else if (flag == "--pad") {
      o.pad = std::atoi(value);
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || o.clients < 1 || o.samples < 1 || o.rate <= 0) return std::nullopt;
  if (o.stuck < 0 || o.stuck >= o.clients || o.pad < 0 || o.pad > kMaxPad) return std::nullopt;
  return o;
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sends the upgrade request and consumes exactly the answer's head, byte by byte, so that
// every byte after it (the frames) is left in the socket for the reader. True on 101.
bool upgrade(Socket& s) {
  if (!s.send("GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")) {
    return false;
  }
  const auto deadline = Clock::now() + kHandshakeTimeout;
  std::string head;
  while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{s.fd(), POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char c;
    if (::recv(s.fd(), &c, 1, 0) != 1) return false;
    head.push_back(c);
  }
  return parse_response(head).status == 101;
}

// Server frames are never masked; a client reads them whole out of its byte stream.
class FrameStream {
 public:
  void append(const char* data, std::size_t n) { buf_.append(data, n); }
  // The next complete frame's payload, if one is buffered.
  std::optional<std::string> next() {
    if (buf_.size() < 2) return std::nullopt;
    std::size_t head = 2;
    std::uint64_t len = static_cast<std::uint8_t>(buf_[1]) & 0x7F;
    const std::size_t ext = len == 126 ? 2 : len == 127 ? 8 : 0;
    if (buf_.size() < head + ext) return std::nullopt;
    if (ext) {
      len = 0;
      for (std::size_t i = 0; i < ext; ++i) len = (len << 8) | static_cast<std::uint8_t>(buf_[head + i]);
      head += ext;
    }
    if (buf_.size() < head + len) return std::nullopt;
    std::string payload = buf_.substr(head, static_cast<std::size_t>(len));
    buf_.erase(0, head + static_cast<std::size_t>(len));
    return payload;
  }

 private:
  std::string buf_;
};

// The sequence number of one of our pushes, or -1 for any other message (telemetry's).
long sequence_of(std::string_view payload) {
  const auto at = payload.find(kSeqKey);
  if (at == std::string_view::npos) return -1;
  long seq = -1;
  const char* first = payload.data() + at + kSeqKey.size();
  std::from_chars(first, payload.data() + payload.size(), seq);
  return seq;
}

// CLOCK_REALTIME in nanoseconds: the clock of the kernel's receive time stamps.
std::int64_t realtime_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// When a frame reached a session: read by the driver (steady clock), and queued on the socket
// by the kernel (SO_TIMESTAMPNS, real-time clock). The difference is the driver's own share:
// waking up and reading the sessions one after another.
struct Arrival {
  Clock::time_point read{};
  std::int64_t kernel_ns = 0;
};

// One thread reads every session through epoll and stamps each frame as soon as the receive
// that completed it returns. arrivals[seq][client] is written only by this thread; the main
// thread reads it after join, and watches the per-push counts meanwhile.
class Reader {
 public:
  Reader(const std::vector<Socket>& sockets, std::size_t pushes)
      : arrivals_(pushes, std::vector<Arrival>(sockets.size())),
        counts_(std::make_unique<std::atomic<int>[]>(pushes)),
        streams_(sockets.size()) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      fds_.push_back(sockets[i].fd());
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = i;
      const int one = 1;
      ::setsockopt(sockets[i].fd(), SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, sockets[i].fd(), &ev);
    }
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  ~Reader() {
    stop();
    ::close(epoll_);
  }

  int count(std::size_t seq) const { return counts_[seq].load(std::memory_order_acquire); }
  // The first n sessions are read no more from now on, nor counted.
  void stop_reading(std::size_t n) { stuck_.store(n, std::memory_order_release); }
  void stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    thread_.join();
  }
  // Valid once stop() has returned.
  const std::vector<Arrival>& arrivals(std::size_t seq) const { return arrivals_[seq]; }

 private:
  void run(std::stop_token stop) {
    std::vector<epoll_event> events(fds_.size());
    char buf[16384];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    std::size_t removed = 0;
    while (!stop.stop_requested()) {
      for (const std::size_t stuck = stuck_.load(std::memory_order_acquire); removed < stuck; ++removed) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fds_[removed], nullptr);
      }
      const int n = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()),
                                 static_cast<int>(kReaderPoll.count()));
      for (int e = 0; e < n; ++e) {
        const std::size_t client = events[e].data.u64;
        if (client < removed) continue;  // an event from before it stopped reading
        iovec iov{buf, sizeof buf};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fds_[client], &msg, MSG_DONTWAIT);
        Arrival at{Clock::now(), kernel_stamp(msg)};
        if (got <= 0) continue;
        streams_[client].append(buf, static_cast<std::size_t>(got));
        while (auto payload = streams_[client].next()) record(client, sequence_of(*payload), at);
      }
    }
  }

  // For a stream socket the stamp is that of the last segment the receive took.
  static std::int64_t kernel_stamp(msghdr& msg) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
      timespec ts{};
      std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
      return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
    return 0;
  }

  void record(std::size_t client, long seq, Arrival at) {
    if (seq < 0 || static_cast<std::size_t>(seq) >= arrivals_.size()) return;
    arrivals_[seq][client] = at;
    counts_[seq].fetch_add(1, std::memory_order_release);
  }

  std::vector<std::vector<Arrival>> arrivals_;
  std::unique_ptr<std::atomic<int>[]> counts_;
  std::vector<FrameStream> streams_;
  std::vector<int> fds_;
  std::atomic<std::size_t> stuck_{0};
  int epoll_ = -1;
  std::jthread thread_;
};

// The driver's end of the push listener.
class Pusher {
 public:
  Pusher(int port, int pad) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), pad_(pad, 'x') {
    // Bound first: the bridge reads pushes only from the port Live named at its opening.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof from;
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&from), &len);
    from_port_ = ntohs(from.sin_port);
    to_.sin_family = AF_INET;
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to_.sin_port = htons(static_cast<uint16_t>(port));
  }
  ~Pusher() { ::close(fd_); }
  int from_port() const { return from_port_; }
  // Sends push `seq` and returns the time just before the send, on both clocks.
  struct Sent {
    Clock::time_point steady{};
    std::int64_t realtime_ns = 0;
  };
  Sent push(std::size_t seq) {
    // Typed as the script's transport push: the listener relays only the script's types, and a
    // "song" rests the poller as a flowing push does.
    const std::string d = "{\"t\":\"song\"," + std::string(kSeqKey) + std::to_string(seq) +
                          (pad_.empty() ? "" : ",\"pad\":\"" + pad_ + "\"") + "}";
    const Sent t0{Clock::now(), realtime_ns()};
    ::sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    return t0;
  }

 private:
  int fd_;
  int from_port_ = 0;
  std::string pad_;
  sockaddr_in to_{};
};

int run(const Options& o) {
  const int push_port = free_udp_port();
  Pusher pusher(push_port, o.pad);
  // Live as far as the bridge's polls need it, naming the driver's socket as where it pushes from.
  FakePeer live(answer_all(R"({"tempo":120,"is_playing":false,"current_song_time":0,"track_count":0})"),
                FakePeer::Opening::kProve, pusher.from_port());
  BridgeOptions bo{.env = {{"ABLETON_PORT", std::to_string(live.port())}}, .unset_env = {"CORVALINK_NO_UDP_PUSH"}};
  bo.env["CORVALINK_PUSH_PORT"] = std::to_string(push_port);
  Bridge bridge(bo);

  std::vector<Socket> sockets;
  sockets.reserve(static_cast<std::size_t>(o.clients));
  for (int i = 0; i < o.clients; ++i) {
    sockets.emplace_back(bridge.port());
    if (!upgrade(sockets.back())) {
      std::fprintf(stderr, "session %d was not upgraded (the bridge admits at most 96)\n", i + 1);
      return 1;
    }
  }

  const std::size_t first_measured = kMaxJoinPushes + kWarmupPushes;
  const std::size_t pushes = first_measured + static_cast<std::size_t>(o.samples);
  Reader reader(sockets, pushes);

  std::size_t seq = 0;
  for (; seq < kMaxJoinPushes; ++seq) {
    pusher.push(seq);
    std::this_thread::sleep_for(kJoinPeriod);
    if (reader.count(seq) == o.clients) break;
  }
  if (seq == kMaxJoinPushes) {
    std::fprintf(stderr, "not every session joined the hub\n");
    return 1;
  }

  reader.stop_reading(static_cast<std::size_t>(o.stuck));
  const int reading = o.clients - o.stuck;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.rate));
  std::vector<Pusher::Sent> sent(pushes);
  auto next = Clock::now();
  for (seq = kMaxJoinPushes; seq < pushes; ++seq) {
    std::this_thread::sleep_until(next);
    sent[seq] = pusher.push(seq);
    next += period;
  }
  const auto stragglers_until = Clock::now() + kStragglerWait;
  while (reader.count(pushes - 1) < reading && Clock::now() < stragglers_until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  reader.stop();

  std::vector<double> first, last, spread, kernel_first, kernel_last;
  int lost = 0;
  for (std::size_t s = first_measured; s < pushes; ++s) {
    if (reader.count(s) != reading) {
      ++lost;
      continue;
    }
    const std::vector<Arrival> at(reader.arrivals(s).begin() + o.stuck, reader.arrivals(s).end());
    const auto [lo, hi] = std::minmax_element(at.begin(), at.end(), [](const Arrival& a, const Arrival& b) { return a.read < b.read; });
    first.push_back(millis(lo->read - sent[s].steady));
    last.push_back(millis(hi->read - sent[s].steady));
    spread.push_back(millis(hi->read - lo->read));
    const auto [klo, khi] = std::minmax_element(at.begin(), at.end(), [](const Arrival& a, const Arrival& b) { return a.kernel_ns < b.kernel_ns; });
    if (klo->kernel_ns == 0) continue;  // a receive without a stamp
    kernel_first.push_back(static_cast<double>(klo->kernel_ns - sent[s].realtime_ns) / 1e6);
    kernel_last.push_back(static_cast<double>(khi->kernel_ns - sent[s].realtime_ns) / 1e6);
  }

  std::printf("fan-out through the bridge process: %d sessions (%d never reading), %d pushes of %d pad bytes at %.1f/s, %d lost\n",
              o.clients, o.stuck, o.samples, o.pad, o.rate, lost);
  if (o.stuck > 0) {
    const HttpResponse diag = bridge.get("/api/diag");
    std::printf("sessions the bridge closed for falling behind: %s\n",
                diag.status == 200 ? Json::parse(diag.body).at("ws_closed_behind").dump().c_str() : "unknown");
  }
  bench::print_summary("push -> last session", bench::summarize(last), "ms");
  bench::print_summary("push -> first session", bench::summarize(first), "ms");
  bench::print_summary("spread (last - first)", bench::summarize(spread), "ms");
  bench::print_summary("push -> last socket (kernel stamp)", bench::summarize(kernel_last), "ms");
  bench::print_summary("push -> first socket (kernel stamp)", bench::summarize(kernel_first), "ms");
  return lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const auto o = parse_options(argc, argv);
  if (!o) {
    std::fprintf(stderr, "usage: %s [--clients N] [--samples N] [--rate PER_SECOND] [--stuck N] [--pad BYTES]\n", argv[0]);
    return 2;
  }
  return run(*o);
}
