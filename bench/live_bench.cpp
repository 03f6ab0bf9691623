// The Live command channel against its physical limit on loopback:
//  - round trip: LiveClient::cmd against a peer that answers fixed bytes, next to a raw
//    send/recv of the same bytes, and cmd against the real simulator;
//  - large replies (1 MiB, 8 MiB): cmd receiving and parsing them, next to receiving the bytes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "live/live_client.h"
#include "live/reply_framer.h"
#include "support/fake_peer.h"
#include "support/live_secret.h"
#include "support/process.h"

using namespace corvalink;

namespace {

const std::string kRequest = R"({"params":{},"type":"get_session_info"})";

// A reply shaped like the script's session info.
const std::string kSmallReply =
    R"({"result":{"current_song_time":12.5,"is_playing":true,"signature_denominator":4,)"
    R"("signature_numerator":4,"tempo":120.0,"track_count":8},"status":"success"})"
    "\n";

// A valid reply of exactly `size` bytes: an array of small objects inside "result".
std::string large_reply(std::size_t size) {
  std::string s = R"({"status":"success","result":[)";
  const std::string item = R"({"name":"Clip","value":0.5},)";
  while (s.size() + item.size() + 2 < size) s += item;
  s.pop_back();  // last comma
  s += "]";
  s.append(size - s.size() - 1, ' ');
  s += "}";
  return s;
}

int listen_loopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd, 4);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

// Answers every request of kRequest.size() bytes with `reply`, on one connection at a time;
// it does no parsing, so a round trip against it is the cost of the socket hop alone.
class FixedPeer {
 public:
  explicit FixedPeer(std::string reply) : reply_(std::move(reply)) {
    listen_fd_ = listen_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~FixedPeer() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    ::close(listen_fd_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (true) {
      int fd = ::accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // The opening, once per connection, as the control script answers it.
      if (!testsupport::PeerConnection(fd, nullptr).answer_opening(0)) {
        ::close(fd);
        continue;
      }
      std::string buf;
      char chunk[4096];
      while (true) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buf.append(chunk, static_cast<std::size_t>(n));
        while (buf.size() >= kRequest.size()) {
          buf.erase(0, kRequest.size());
          std::size_t off = 0;
          while (off < reply_.size()) {
            ssize_t w = ::send(fd, reply_.data() + off, reply_.size() - off, MSG_NOSIGNAL);
            if (w <= 0) break;
            off += static_cast<std::size_t>(w);
          }
        }
      }
      ::close(fd);
    }
  }

  std::string reply_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return fd;
}

// The physical limit: send the request bytes, receive exactly the reply's byte count.
void raw_exchange(benchmark::State& state, const std::string& reply) {
  FixedPeer peer(reply);
  int fd = connect_loopback(peer.port());
  std::string buf(1 << 16, '\0');
  for (auto _ : state) {
    ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
    std::size_t got = 0;
    while (got < reply.size()) {
      ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void cmd_exchange(benchmark::State& state, const std::string& reply) {
  FixedPeer peer(reply);
  LiveClient live("127.0.0.1", peer.port(), 9, testsupport::kTestLiveSecret);
  for (auto _ : state) benchmark::DoNotOptimize(live.cmd("get_session_info", Json()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_RoundTrip_RawLoopback(benchmark::State& state) { raw_exchange(state, kSmallReply); }
void BM_RoundTrip_Cmd(benchmark::State& state) { cmd_exchange(state, kSmallReply); }

void BM_RoundTrip_CmdToSimulator(benchmark::State& state) {
  testsupport::ProcessOptions opts;
  opts.path = testsupport::bin_path("corvalink-live-sim");
  opts.args = {"--port", "0", "--udp-port", "0", "--set", "demo"};
  testsupport::TempDir home;
  testsupport::write_live_secret(home.path());
  opts.env["HOME"] = home.path();
  testsupport::Process sim(opts);
  auto line = sim.wait_for_stdout(" ready on ");
  std::smatch m;
  if (!line || !std::regex_search(*line, m, std::regex(R"(127\.0\.0\.1:([0-9]+))"))) {
    state.SkipWithError("simulator did not start");
    return;
  }
  LiveClient live("127.0.0.1", std::stoi(m[1]), 9, testsupport::kTestLiveSecret);
  for (auto _ : state) benchmark::DoNotOptimize(live.cmd("get_session_info", Json()));
}

// The reply's end found by the framer, without building the value: framing cost alone.
void BM_LargeReply_Framing(benchmark::State& state) {
  const std::string reply = large_reply(static_cast<std::size_t>(state.range(0)));
  FixedPeer peer(reply);
  int fd = connect_loopback(peer.port());
  for (auto _ : state) {
    ::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
    // Received as cmd receives: straight into a buffer that grows by doubling, all its room each time.
    std::string buf;
    std::size_t got = 0;
    ReplyFramer framer;
    while (true) {
      if (buf.size() - got < kLiveRecvMinRoom) buf.resize(std::max(buf.size() * 2, got + kLiveRecvMinRoom));
      ssize_t n = ::recv(fd, buf.data() + got, buf.size() - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (framer.next(std::string_view(buf.data(), got)).kind != ReplyFramer::Kind::kNone) break;
    }
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

// Building the value from a reply already in memory.
void BM_LargeReply_ParseOnly(benchmark::State& state) {
  const std::string reply = large_reply(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_LargeReply_Raw(benchmark::State& state) { raw_exchange(state, large_reply(static_cast<std::size_t>(state.range(0)))); }
void BM_LargeReply_Cmd(benchmark::State& state) { cmd_exchange(state, large_reply(static_cast<std::size_t>(state.range(0)))); }

}  // namespace

BENCHMARK(BM_RoundTrip_RawLoopback)->UseRealTime();
BENCHMARK(BM_RoundTrip_Cmd)->UseRealTime();
BENCHMARK(BM_RoundTrip_CmdToSimulator)->UseRealTime();
BENCHMARK(BM_LargeReply_Raw)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeReply_Framing)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeReply_ParseOnly)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeReply_Cmd)->Arg(1 << 20)->Arg(8 << 20)->UseRealTime()->Unit(benchmark::kMillisecond);
