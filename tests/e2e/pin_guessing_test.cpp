// PIN guessing from the LAN: one token per request, and an address that keeps sending wrong
// PINs is refused for a while, even with the right one, while this machine is served throughout.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "support/bridge.h"
#include "support/lan_namespace.h"

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

constexpr const char* kUnauthorized = R"({"error":"Unauthorized","ok":false})";
constexpr int kFreeFailures = 5;  // wrong PINs an address may send before its first lock-out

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

}  // namespace
