// The coalescing worker and the smooth datagram path of LiveClient.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "live/live_client.h"
#include "live/osc.h"
#include "support/fake_peer.h"
#include "support/live_secret.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

// A peer whose answer to "block" waits until the test releases it, so the worker is busy while
// the test enqueues; "fail" is answered with an error, everything else with success.
struct BlockingPeer {
  std::atomic<bool> blocked{false};
  std::atomic<bool> released{false};
  FakePeer peer{[this](PeerConnection& conn, int) {
    while (auto req = conn.read_request()) {
      std::string type = Json::parse(*req).at("type").as_string();
      if (type == "block") {
        blocked = true;
        while (!released) std::this_thread::sleep_for(1ms);
      }
      conn.send(type == "fail" ? R"({"status":"error","message":"no"})" : R"({"result":{}})");
    }
  }};

  void wait_blocked() {
    for (int i = 0; i < 5000 && !blocked; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(blocked);
  }
};

std::vector<std::string> requests_after_wait(FakePeer& peer, std::size_t count) {
  for (int i = 0; i < 5000 && peer.requests().size() < count; ++i) std::this_thread::sleep_for(1ms);
  return peer.requests();
}

TEST(LiveClientWorker, CoalescesPerKeyInKeyOrderAndSurvivesFailures) {
  BlockingPeer p;
  LiveClient live("127.0.0.1", p.peer.port(), 9, kTestLiveSecret);
  live.start_worker();
  live.enqueue_latest("block", "block", Json());
  p.wait_blocked();

  for (double v : {0.1, 0.2, 0.3}) {
    Json params = Json::object();
    params["track_index"] = 2;
    params["volume"] = v;
    live.enqueue_latest("vol:2", "set_track_volume", params);
  }
  live.enqueue_latest("pan:1", "set_track_pan", Json::parse(R"({"pan":-0.5,"track_index":1})"));
  live.enqueue_latest("fail:0", "fail", Json());
  p.released = true;

  EXPECT_EQ(requests_after_wait(p.peer, 4), (std::vector<std::string>{
                                                R"({"params":{},"type":"block"})",
                                                R"({"params":{},"type":"fail"})",
                                                R"({"params":{"pan":-0.5,"track_index":1},"type":"set_track_pan"})",
                                                R"({"params":{"track_index":2,"volume":0.3},"type":"set_track_volume"})",
                                            }));
  live.stop_worker();
}

TEST(LiveClientWorker, StoppingDropsWhatIsPending) {
  BlockingPeer p;
  LiveClient live("127.0.0.1", p.peer.port(), 9, kTestLiveSecret);
  live.start_worker();
  live.start_worker();  // a second start is a no-op
  live.enqueue_latest("block", "block", Json());
  p.wait_blocked();
  live.enqueue_latest("vol:0", "set_track_volume", Json());
  auto stopping = std::async(std::launch::async, [&live] { live.stop_worker(); });
  std::this_thread::sleep_for(50ms);  // let stop_worker clear the flag before the batch ends
  p.released = true;
  stopping.get();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(p.peer.requests(), (std::vector<std::string>{R"({"params":{},"type":"block"})"}));
}

std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

TEST(EncodeOsc, Table) {
  struct Case {
    std::string target;
    JsonArray args;
    std::string expected;
    const char* why;
  };
  const Case cases[] = {
      {"vol", {Json(3), Json(0.5)},
       bytes({'/', 'v', 'o', 'l', 0, 0, 0, 0, ',', 'i', 'f', 0, 0, 0, 0, 3, 0x3F, 0, 0, 0}),
       "the fader message: 20 bytes"},
      {"send", {Json(1), Json(2), Json(0.25)},
       bytes({'/', 's', 'e', 'n', 'd', 0, 0, 0, ',', 'i', 'i', 'f', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0x3E,
              0x80, 0, 0}),
       "four tag characters need four padding bytes"},
      {"pan", {Json(-1), Json(true)},
       bytes({'/', 'p', 'a', 'n', 0, 0, 0, 0, ',', 'i', 'f', 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}),
       "negative integers in two's complement; a boolean is the float 0.0"},
      {"x", {Json(std::int64_t{0x100000007}), Json("s"), Json(-2.0)},
       bytes({'/', 'x', 0, 0, ',', 'i', 'f', 'f', 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0xC0, 0, 0, 0}),
       "only the low 32 bits of an integer; a string is 0.0"},
      {"x", {}, bytes({'/', 'x', 0, 0, ',', 0, 0, 0}), "no arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(encode_osc(c.target, c.args), c.expected);
  }
}

TEST(SendSmoothUdp, OneDatagramToTheDevicePort) {
  UdpReceiver device;
  LiveClient live("127.0.0.1", 9, device.port(), kTestLiveSecret);
  live.send_smooth_udp("vol", {Json(3), Json(0.5)});
  EXPECT_EQ(device.receive(), encode_osc("vol", {Json(3), Json(0.5)}));
}

}  // namespace
