// PIN guessing from the LAN: one token per request, and an address that keeps sending wrong
// PINs is refused for a while, even with the right one, while this machine is served throughout.
// Taking turns among thousands of addresses buys no more guesses than the bridge's shared budget.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/bridge.h"
#include "support/lan_namespace.h"

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

constexpr const char* kUnauthorized = R"({"error":"Unauthorized","ok":false})";
constexpr int kFreeFailures = 5;  // wrong PINs an address may send before its first lock-out
// The bridge's PIN table, and the guesses it judges once that is full, across all addresses.
constexpr unsigned kTableAddresses = 4096;
constexpr int kFullTableBurst = 10;
constexpr double kFullTableGuessesPerSecond = 1.0;

std::string stored_pin(const Bridge& b) {
  std::ifstream in(b.home() + "/.corvalink/pin.txt");
  std::string pin;
  std::getline(in, pin);
  return pin;
}

// A phone in a namespace of the test's own, asking the bridge for its journal.
class Phone {
 public:
  Phone(const LanNamespace& lan, int port) : lan_(lan), port_(port) {}

  HttpResponse get(const std::string& target, const std::map<std::string, std::string>& headers = {}) const {
    HttpResponse r;
    lan_.run_inside([&] { r = http_request(port_, "GET", target, headers, "", lan_.host_address()); });
    return r;
  }
  int with_pin(const std::string& pin) const { return get("/api/journal", {{"x-corvalink-token", pin}}).status; }

 private:
  const LanNamespace& lan_;
  int port_;
};

TEST(PinGuessing, WrongPinsLockTheAddressOutForAWhile) {
  std::string why;
  const std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) GTEST_SKIP() << why;
  Bridge b;
  const std::string pin = stored_pin(b);
  ASSERT_EQ(pin.size(), 6u);
  const Phone phone(*lan, b.port());

  ASSERT_EQ(phone.with_pin(pin), 200);
  EXPECT_EQ(phone.get("/api/journal").status, 401) << "no PIN yet";
  // A request that carries two different PINs is one wrong guess, whichever of them is right.
  EXPECT_EQ(phone.get("/api/journal?token=" + pin, {{"x-corvalink-token", "WRONG1"}}).status, 401);
  for (int i = 1; i < kFreeFailures; ++i) {
    HttpResponse r = phone.get("/api/journal", {{"x-corvalink-token", "WRONG" + std::to_string(i)}});
    ASSERT_EQ(r.status, 401) << r.raw;
    EXPECT_EQ(r.body, kUnauthorized);
  }

  HttpResponse locked = phone.get("/api/journal", {{"x-corvalink-token", pin}});
  EXPECT_EQ(locked.status, 401) << "locked out: even the right PIN is refused";
  EXPECT_EQ(locked.body, kUnauthorized);
  EXPECT_EQ(http_request(b.port(), "GET", "/api/journal").status, 200) << "this machine is served meanwhile";

  // The first lock-out is short; attempts during it are not counted, so the right PIN gets in
  // once it has passed.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  int status = 401;
  while ((status = phone.with_pin(pin)) != 200 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_EQ(status, 200) << "the lock-out ends";
  // That success cleared the count: the free failures are there again.
  for (int i = 1; i < kFreeFailures; ++i) ASSERT_EQ(phone.with_pin("WRONG" + std::to_string(i)), 401);
  EXPECT_EQ(phone.with_pin(pin), 200);
}

// With a token from the environment this machine must present it too, but it is never locked out.
TEST(PinGuessing, ThisMachineIsNeverLockedOut) {
  BridgeOptions o;
  o.env = {{"CORVALINK_TOKEN", "s3cret"}};
  Bridge b(o);
  for (int i = 0; i < 2 * kFreeFailures; ++i) {
    ASSERT_EQ(b.get("/api/journal", {{"x-corvalink-token", "wrong"}}).status, 401);
  }
  EXPECT_EQ(b.get("/api/journal", {{"x-corvalink-token", "s3cret"}}).status, 200);
}

// The fault: the table forgot a locked-out address once 4,097 others had failed once, and an
// attacker taking turns among 4,200 addresses had 3,023 guesses a second judged. Now a lock-out
// outlives the crowd, and once the table is full a guess from an address not lately seen with the
// right PIN is judged only within one budget for all: the right PIN itself, from a fresh address,
// mostly meets a 401 then, while a phone that paired before is still let in.
TEST(PinGuessing, TakingTurnsAmongThousandsOfAddressesBuysNoGuesses) {
  std::string why;
  const std::unique_ptr<LanNamespace> lan = LanNamespace::create(why);
  if (!lan) GTEST_SKIP() << why;
  constexpr unsigned kProbes = 200;  // fresh addresses trying the right PIN once the table is full
  const std::vector<std::string> addresses = lan->add_large_block(kTableAddresses + kProbes + 2);
  ASSERT_EQ(addresses.size(), kTableAddresses + kProbes + 2) << "could not add addresses to the namespace";
  const std::string& household = addresses[kTableAddresses + kProbes];
  const std::string& locked = addresses[kTableAddresses + kProbes + 1];
  Bridge b;
  const std::string pin = stored_pin(b);

  auto request_from = [&](const std::string& source, const std::string& token) {
    Socket s(b.port(), lan->host_address(), source);
    s.send("GET /api/journal HTTP/1.1\r\nHost: " + lan->host_address() + "\r\nx-corvalink-token: " + token +
           "\r\nConnection: close\r\n\r\n");
    return parse_response(s.read_all(10s)).status;
  };
  int household_before = 0;
  int household_after = 0;
  unsigned wrong_answered = 0;
  double lock_left = 0;  // of the locked address's lock-out, when the crowd was done
  int locked_after = 0;
  unsigned probes_in = 0;
  double probe_seconds = 0;
  lan->run_inside([&] {
    household_before = request_from(household, pin);
    // One address earns a 4 s lock-out: five wrong PINs lock it for 1 s, each further one once
    // that has passed doubles it.
    for (int i = 0; i < kFreeFailures; ++i) request_from(locked, "WRONG0");
    std::this_thread::sleep_for(1100ms);
    request_from(locked, "WRONG1");
    std::this_thread::sleep_for(2100ms);
    request_from(locked, "WRONG2");
    const auto lock_until = std::chrono::steady_clock::now() + 4s;

    for (unsigned i = 0; i < kTableAddresses; ++i) wrong_answered += request_from(addresses[i], "WRONG3") == 401;
    lock_left = std::chrono::duration<double>(lock_until - std::chrono::steady_clock::now()).count();
    locked_after = request_from(locked, pin);

    const auto start = std::chrono::steady_clock::now();
    for (unsigned i = kTableAddresses; i < kTableAddresses + kProbes; ++i) probes_in += request_from(addresses[i], pin) == 200;
    probe_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    household_after = request_from(household, pin);
  });
  ASSERT_EQ(household_before, 200);
  EXPECT_EQ(wrong_answered, kTableAddresses);
  if (lock_left > 0.5) {
    EXPECT_EQ(locked_after, 401) << "the lock-out outlives " << kTableAddresses << " other addresses";
  } else {
    std::cout << "[ NOTE ] the crowd outlasted the 4 s lock-out on this machine; its check is left out\n";
  }
  // The table filled with the crowd's last guess, which took one token of the burst; where the
  // crowd outlasted the lock-out, the locked address's right PIN may have taken another.
  const unsigned burst_left = kFullTableBurst - 1 - (locked_after == 200 ? 1 : 0);
  EXPECT_GE(probes_in, burst_left) << "the burst is there for the household";
  EXPECT_LE(probes_in, burst_left + static_cast<unsigned>(probe_seconds * kFullTableGuessesPerSecond) + 1)
      << kProbes << " fresh addresses in " << probe_seconds << " s";
  EXPECT_EQ(household_after, 200) << "a phone seen with the right PIN skips the budget";
  EXPECT_EQ(http_request(b.port(), "GET", "/api/journal").status, 200) << "and this machine is served";
}

}  // namespace
