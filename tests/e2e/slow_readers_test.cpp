// A LAN client that reads a large answer at a trickle: the bridge gives up on it once the answer's
// writing time is over, rather than holding the slot and the answer for as long as it trickles;
// a client reading at LAN speed still gets the whole answer.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "support/bridge.h"
#include "support/lan_namespace.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 2 MiB: the bridge allows 10 s plus 1 s per 256 KiB, 18 s, to write it. The trickle below takes
// it at 20 KiB/s, which would need over 100 s.
constexpr std::size_t kAnswerBytes = 2 << 20;
constexpr std::size_t kTrickleBytes = 2048;
constexpr auto kTricklePause = 100ms;

// The bridge served from a web root of our own holding one large file, big.png.
class SlowReaders : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path web = fs::path(dir_.path()) / "web";
    fs::create_directories(web);
    fs::copy_file(bin_path("corvalink-bridge"), web / "corvalink-bridge");
    fs::permissions(web / "corvalink-bridge", fs::perms::owner_all);
    std::ofstream(web / "index.html") << "<!doctype html><title>fixture</title>";
    std::ofstream(web / "big.png", std::ios::binary) << std::string(kAnswerBytes, 'x');
    bridge_ = std::make_unique<Bridge>(BridgeOptions{.executable = (web / "corvalink-bridge").string()});
  }

  TempDir dir_;
  std::unique_ptr<Bridge> bridge_;
};

std::string big_request(const std::string& host) { return "GET /big.png HTTP/1.1\r\nHost: " + host + "\r\n\r\n"; }

// Reads a few KiB at a time with pauses until the bridge closes or `give_up` passes. The bytes
// received, and whether the end came.
std::pair<std::size_t, bool> trickle(Socket& s, Clock::time_point give_up) {
  const int small = 4096;  // a small window, so that the bridge's writes wait on this reader
  setsockopt(s.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  std::size_t total = 0;
  char buf[kTrickleBytes];
  while (Clock::now() < give_up) {
    pollfd p{s.fd(), POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    const ssize_t n = ::recv(s.fd(), buf, sizeof buf, 0);
    if (n <= 0) return {total, true};
    total += static_cast<std::size_t>(n);
    std::this_thread::sleep_for(kTricklePause);
  }
  return {total, false};
}

// The fault: readers trickling a 26 MB snapshot held a slot and the answer's memory each, 24 of
// them 794 MB, for as long as they kept reading.
TEST_F(SlowReaders, ATrickleReaderIsDroppedAtTheAnswersDeadline) {
  std::string why;
  const std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) GTEST_SKIP() << why;
  const int port = bridge_->port();
  const std::string& host = lan->host_address();

  HttpResponse whole;
  std::pair<std::size_t, bool> trickled;
  lan->run_inside([&] {
    whole = http_raw(port, big_request(host), 30s, host);
    Socket s(port, host);
    s.send(big_request(host));
    trickled = trickle(s, Clock::now() + 60s);
  });
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body.size(), kAnswerBytes) << "a reader at LAN speed gets the whole answer";

  EXPECT_TRUE(trickled.second) << "the trickling reader was never dropped";
  EXPECT_LT(trickled.first, kAnswerBytes) << "the connection was closed before the answer was all out";
}

}  // namespace
