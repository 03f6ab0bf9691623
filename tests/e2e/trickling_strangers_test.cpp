// Strangers on the LAN without the PIN hold half-open connections (an unfinished head that grows
// by a byte a second, reopened whenever the bridge closes it) while a paired phone asks away: the
// phone is answered nearly every time, whether it shares the strangers' /24 or sits in a /24 of
// its own while the strangers hold the whole LAN share.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/bridge.h"
#include "support/lan_namespace.h"

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

constexpr std::size_t kPerAddress = 32;  // the most one address may hold, as a client sees it
constexpr auto kTick = 1s;               // how often a stranger adds a byte, and reopens
constexpr std::size_t kRequests = 100;
constexpr std::size_t kAnsweredAtLeast = 99;  // 99 %
constexpr auto kBetweenRequests = 50ms;       // the phone's requests span several ticks

// True when the bridge has closed `s` (after an answer or without one): what arrived is read
// and dropped, and the stream has ended or was reset.
bool closed_by_peer(const Socket& s) {
  char buf[4096];
  while (true) {
    const ssize_t n = ::recv(s.fd(), buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n == 0) return true;
    return errno != EAGAIN && errno != EWOULDBLOCK;
  }
}

// The strangers: `kPerAddress` connections from each address, each an unfinished request head
// that grows by a byte every tick; whatever the bridge closes is opened again at the next tick.
// They run inside the namespace on a thread of their own until destroyed.
class Strangers {
 public:
  Strangers(const LanNamespace& lan, int port, std::vector<std::string> addresses)
      : lan_(lan), port_(port), addresses_(std::move(addresses)) {
    thread_ = std::thread([this] { lan_.run_inside([this] { run(); }); });
  }
  ~Strangers() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Returns once every connection has been opened and a tick has passed since: the strangers
  // now hold every slot they can get.
  void wait_until_holding() {
    std::unique_lock lock(mu_);
    wake_.wait(lock, [this] { return ticks_ >= 1 || stop_; });
  }
  std::size_t reopened() const { return reopened_.load(); }

 private:
  void open(std::optional<Socket>& slot, const std::string& from) {
    slot.reset();
    try {
      slot.emplace(port_, lan_.host_address(), from);
    } catch (const std::exception&) {
      return;  // tried again at the next tick
    }
    if (!slot->send("GET /api/journal HTTP/1.1\r\nX-Filler: ")) slot.reset();
  }

  void run() {
    std::vector<std::pair<std::string, std::optional<Socket>>> held;
    for (const std::string& from : addresses_) {
      for (std::size_t i = 0; i < kPerAddress; ++i) {
        held.emplace_back(from, std::nullopt);
        open(held.back().second, from);
      }
    }
    std::unique_lock lock(mu_);
    while (!wake_.wait_for(lock, kTick, [this] { return stop_; })) {
      lock.unlock();
      for (auto& [from, slot] : held) {
        if (slot && !closed_by_peer(*slot) && slot->send("x")) continue;
        ++reopened_;
        open(slot, from);
      }
      lock.lock();
      ++ticks_;
      wake_.notify_all();
    }
  }

  const LanNamespace& lan_;
  const int port_;
  const std::vector<std::string> addresses_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;       // guarded by mu_
  std::size_t ticks_ = 0;   // guarded by mu_
  std::atomic<std::size_t> reopened_{0};
  std::thread thread_;      // last: started once everything above exists
};

TEST(TricklingStrangers, APairedPhoneIsStillAnswered) {
  std::string why;
  const std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) GTEST_SKIP() << why;
  const std::vector<std::string> first = lan->add_phone_addresses(0, 4);
  const std::vector<std::string> second = lan->add_phone_addresses(1, 3);
  ASSERT_EQ(first.size(), 4u) << "could not add addresses to the namespace";
  ASSERT_EQ(second.size(), 3u) << "could not add addresses to the namespace";

  struct Case {
    std::vector<std::string> strangers;
    std::string phone;
    const char* why;
  };
  const Case cases[] = {
      {{first[0], first[1], first[2]}, first[3], "three addresses of the phone's own /24 fill its 64 slots"},
      {{first[0], first[1], second[0], second[1]}, second[2],
       "two /24s filled: the LAN's share is taken, the phone's /24 still has room"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Bridge bridge;
    const int port = bridge.port();
    std::string pin;
    std::ifstream(bridge.home() + "/.corvalink/pin.txt") >> pin;
    ASSERT_FALSE(pin.empty());
    const std::string host = lan->host_address();
    const std::string request = "GET /api/journal HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
                                "\r\nX-Corvalink-Token: " + pin + "\r\n\r\n";

    std::size_t answered = 0;
    std::map<int, std::size_t> statuses;  // what the phone got, 0 for no answer at all
    {
      Strangers strangers(*lan, port, c.strangers);
      strangers.wait_until_holding();
      lan->run_inside([&] {
        for (std::size_t i = 0; i < kRequests; ++i) {
          Socket s(port, host, c.phone);
          s.send(request);
          const HttpResponse r = parse_response(s.read_all(5s));
          ++statuses[r.status];
          if (r.status == 200 && r.body == R"({"entries":[],"ok":true})") ++answered;
          std::this_thread::sleep_for(kBetweenRequests);
        }
      });
      EXPECT_GT(strangers.reopened(), 0u) << "the strangers never met a full network";
    }
    std::string seen;
    for (const auto& [status, count] : statuses) seen += " " + std::to_string(status) + ":" + std::to_string(count);
    EXPECT_GE(answered, kAnsweredAtLeast) << "answered " << answered << " of " << kRequests << "; statuses" << seen;
    std::cout << "[ figures  ] " << c.why << ": " << answered << " of " << kRequests << " answered\n";
  }
}

}  // namespace
