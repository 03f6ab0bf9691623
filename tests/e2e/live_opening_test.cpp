// corvalink-live-sim's side of the opening, as Live's control script keeps it: nothing is carried
// out for a peer that has not proved the bridge's secret; a browser's request or any garbage is
// closed at once; unproven connections neither linger nor crowd the bridge out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "live/live_hello.h"
#include "support/live_secret.h"
#include "support/sim_client.h"

using namespace corvalink;
using namespace testsupport;

namespace {

// What a web page can make a browser send to 127.0.0.1:<script port> without any preflight: a
// text/plain form whose body is a command, and a no-cors fetch with a JSON body.
std::string browser_post(const std::string& content_type, const std::string& body) {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1:9877\r\nOrigin: http://evil.example\r\nContent-Type: " + content_type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The set as a proven client reads it: what a refused peer must not have changed.
std::pair<double, double> tempo_and_tracks(SimProcess& sim) {
  const Json info = sim.result("get_session_info");
  return {info.at("tempo").as_number(), info.at("track_count").as_number()};
}

TEST(LiveOpening, NothingIsCarriedOutForAPeerThatDidNotProveTheSecret) {
  SimProcess sim;
  const auto before = tempo_and_tracks(sim);
  const std::string set_tempo = R"({"params":{"tempo":55.5},"type":"set_tempo"})";
  const std::string delete_track = R"({"params":{"track_index":0},"type":"delete_track"})";
  struct Case {
    std::vector<std::string> sends;  // one write each, the peer reading a reply after each but the last
    std::string last_error;          // the refusal before the close; empty: closed unanswered
    const char* why;
  };
  const std::string wrong_proof = prove_request(std::string(40, '0'));
  const Case cases[] = {
      {{browser_post("text/plain", set_tempo)}, "", "a form posted from another host's page"},
      {{browser_post("application/json", delete_track)}, "", "a no-cors fetch from another local server"},
      {{"\r\n" + set_tempo}, "", "anything before the first brace"},
      {{set_tempo}, live_hello::kNotShown, "a command before the hello"},
      {{hello_request(), set_tempo}, live_hello::kNotShown, "a command instead of the proof"},
      {{hello_request(), wrong_proof},
       live_hello::wrong_secret_text(sim.home() + "/.corvalink/live-secret"), "a wrong proof"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SimConnection conn(sim.tcp_port(), false);
    for (std::size_t i = 0; i < c.sends.size(); ++i) {
      ASSERT_TRUE(conn.send_raw(c.sends[i]));
      if (i + 1 < c.sends.size()) {
        ASSERT_TRUE(conn.read_reply());
      }
    }
    if (!c.last_error.empty()) {
      const std::optional<Json> refusal = conn.read_reply();
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->at("message").as_string_or(""), c.last_error);
    }
    EXPECT_TRUE(conn.socket().closed_without_answer()) << "closed once refused";
  }
  EXPECT_EQ(tempo_and_tracks(sim), before);
}

TEST(LiveOpening, WithoutASecretTheBridgeIsToldWhereItLooked) {
  SimProcess sim;
  const std::string path = sim.home() + "/.corvalink/live-secret";
  std::filesystem::remove(path);
  SimConnection conn(sim.tcp_port(), false);
  std::string error;
  EXPECT_FALSE(conn.prove(kTestLiveSecret, &error));
  EXPECT_EQ(error, live_hello::no_secret_text(path));
  write_live_secret(sim.home());  // read at every hello: no restart needed
  EXPECT_TRUE(SimConnection(sim.tcp_port(), false).prove(kTestLiveSecret));
}

TEST(LiveOpening, IdleStrangersNeitherLingerNorKeepTheBridgeOut) {
  SimProcess sim;
  std::vector<std::unique_ptr<Socket>> idle;
  for (int i = 0; i < 40; ++i) idle.push_back(std::make_unique<Socket>(sim.tcp_port()));
  SimConnection bridge(sim.tcp_port());  // proves: fails the test if it cannot
  EXPECT_EQ(bridge.result("get_session_info").at("track_count"), Json(5));
  EXPECT_TRUE(idle.front()->closed_without_answer(2s)) << "the oldest stranger made room";
  EXPECT_TRUE(idle.back()->closed_without_answer(live_hello::kProveWithin + 5s)) << "an unproven connection ends";
  EXPECT_TRUE(bridge.request("get_session_info")) << "the proven one stays";
}

TEST(LiveOpening, PushesLeaveFromThePortTheProofNames) {
  const int receiver = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(::bind(receiver, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::getsockname(receiver, reinterpret_cast<sockaddr*>(&at), &len), 0);
  SimProcess sim({"--push-port", std::to_string(ntohs(at.sin_port))});
  const std::optional<int> announced = SimConnection(sim.tcp_port(), false).prove(kTestLiveSecret);
  ASSERT_TRUE(announced);
  timeval wait{5, 0};
  ::setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char buf[9000];
  sockaddr_in from{};
  socklen_t from_len = sizeof from;
  ASSERT_GT(::recvfrom(receiver, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &from_len), 0);
  EXPECT_EQ(ntohs(from.sin_port), *announced);
  ::close(receiver);
}

}  // namespace
