// WsHub: frame headers at each length boundary, the handshake key, and what a phone that stops
// reading costs the others (nothing) and itself (its session).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "ws/hub.h"
#include "ws/session.h"

using namespace corvalink;

namespace {

TEST(WsFrame, LengthFormsAtEachBoundary) {
  struct Case {
    std::size_t len;
    std::string head;
    const char* why;
  };
  const Case cases[] = {
      {0, std::string("\x81\x00", 2), "empty text frame"},
      {125, "\x81\x7D", "largest 7-bit length"},
      {126, std::string("\x81\x7E\x00\x7E", 4), "smallest 16-bit length"},
      {65535, "\x81\x7E\xFF\xFF", "largest 16-bit length"},
      {65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10), "smallest 64-bit length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::string payload(c.len, 'x');
    std::string frame = WsHub::encode_frame(payload, kWsOpText);
    EXPECT_EQ(frame.substr(0, c.head.size()), c.head);
    EXPECT_EQ(frame.size(), c.head.size() + c.len);
  }
  EXPECT_EQ(WsHub::encode_frame("hi", kWsOpPong), "\x8A\x02hi") << "pong opcode, FIN set, unmasked";
}

TEST(WsHandshake, AcceptKeyOfTheRfcSample) {
  EXPECT_EQ(WsHub::accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(Base64, PaddingTable) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                        {"\xFF\xFE\xFD", "//79"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(WsHub::base64_encode(reinterpret_cast<const std::uint8_t*>(c.in.data()), c.in.size()), c.out);
  }
}

// A connected pair: the bridge's side is `server`, the test reads (or doesn't) from `peer`.
struct Pair {
  int server = -1, peer = -1;
  Pair() {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    server = fds[0];
    peer = fds[1];
  }
  ~Pair() {
    if (server >= 0) close(server);
    close(peer);
  }
  // Exactly n bytes, or fewer when the stream ends or nothing comes for 10 s.
  std::string read_n(std::size_t n) {
    std::string out;
    char buf[65536];
    while (out.size() < n) {
      pollfd p{peer, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      const ssize_t got = recv(peer, buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) break;
      out.append(buf, static_cast<std::size_t>(got));
    }
    return out;
  }
  // The handshake's answer, through the blank line that ends it, whatever headers it carries.
  std::string read_head() {
    std::string out;
    while (out.find("\r\n\r\n") == std::string::npos) {
      const std::string byte = read_n(1);
      if (byte.empty()) break;
      out += byte;
    }
    return out;
  }
  // The next server frame (unmasked) as {opcode, payload}; opcode 0 when the stream ended.
  std::pair<int, std::string> next_frame() {
    const std::string head = read_n(2);
    if (head.size() < 2) return {0, ""};
    std::size_t len = static_cast<unsigned char>(head[1]) & 0x7f;
    const std::size_t ext = len == 126 ? 2 : len == 127 ? 8 : 0;
    if (ext) {
      const std::string bytes = read_n(ext);
      if (bytes.size() < ext) return {0, ""};
      len = 0;
      for (unsigned char c : bytes) len = (len << 8) | c;
    }
    std::string payload = read_n(len);
    if (payload.size() < len) return {0, ""};
    return {static_cast<unsigned char>(head[0]) & 0x0f, std::move(payload)};
  }
};

// A session of the bridge's own on `pair.server`, on a thread of its own, as a connection has.
struct Session {
  Session(WsHub& hub, Pair& pair) : pair_(pair) {
    thread_ = std::thread([&hub, &pair] {
      run_ws_session(pair.server, "dGhlIHNhbXBsZSBub25jZQ==", hub, [](const auto&, const std::string&) {});
    });
  }
  ~Session() { join(); }
  void join() {
    if (!thread_.joinable()) return;
    thread_.join();
    close(pair_.server);
    pair_.server = -1;
  }
  Pair& pair_;
  std::thread thread_;
};

bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

// The fault: the hub wrote each broadcast to every phone in turn, so one phone that stopped
// reading held up every other phone's frames. Now a phone that never reads while 10,000
// broadcasts go out costs the others nothing: they get every frame in order, and it is closed
// once it is a full queue behind, with its memory given back.
TEST(WsHubQueues, APhoneThatNeverReadsHoldsUpNobodyAndIsClosed) {
  WsHub hub;
  Pair reading, stuck;
  const int small = 16384;
  setsockopt(stuck.server, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  Session a(hub, reading);
  Session b(hub, stuck);
  const std::string upgrade = "HTTP/1.1 101";
  ASSERT_EQ(reading.read_head().substr(0, upgrade.size()), upgrade);
  ASSERT_TRUE(wait_until([&] { return hub.count() == 2; }));

  constexpr int kMessages = 10000;
  // The sender keeps within this many frames of the reading phone, as a phone that keeps up does;
  // the stuck one falls behind by all of them.
  constexpr int kAhead = 64;
  std::vector<int> order;
  std::atomic<int> received{0};
  std::thread reader([&] {
    for (int i = 0; i < kMessages; ++i) {
      auto [opcode, payload] = reading.next_frame();
      if (opcode != kWsOpText) break;
      order.push_back(static_cast<int>(Json::parse(payload).at("i").as_number()));
      ++received;
    }
    received = kMessages;  // ends the sender's wait either way
  });
  const std::string pad(1000, 'x');
  for (int i = 0; i < kMessages; ++i) {
    while (i - received > kAhead) std::this_thread::yield();
    Json m = Json::object();
    m["t"] = "n";
    m["i"] = i;
    m["pad"] = pad;
    hub.broadcast(m);
  }
  reader.join();
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kMessages)) << "the reading phone got every frame";
  for (int i = 0; i < kMessages; ++i) ASSERT_EQ(order[i], i) << "in order";

  b.join();  // the stuck phone's session ended on its own
  EXPECT_EQ(hub.overflow_closes(), 1u);
  EXPECT_EQ(hub.count(), 1u);
  // What the stuck phone finds when it reads at last: whole frames, far fewer than were sent, and
  // the end of the stream (after a 1008 close frame, when there was room for it).
  ASSERT_EQ(stuck.read_head().substr(0, upgrade.size()), upgrade);
  int frames = 0;
  for (auto [opcode, payload] = stuck.next_frame(); opcode != 0; std::tie(opcode, payload) = stuck.next_frame()) {
    if (opcode == kWsOpClose) {
      ASSERT_GE(payload.size(), 2u);
      EXPECT_EQ((static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]), 1008);
      continue;
    }
    ASSERT_EQ(opcode, kWsOpText);
    ++frames;
  }
  EXPECT_LT(frames, kMessages / 2);

  shutdown(reading.peer, SHUT_WR);  // the reading phone leaves; its session ends too
  a.join();
  EXPECT_EQ(hub.count(), 0u);
}

// The fault: a frame larger than the byte limit closed a phone that had only a small frame
// waiting. Now the limit is what already waits: a large frame behind a short queue is queued, and
// the next frame behind a full megabyte overflows.
TEST(WsHubQueues, TheByteLimitIsWhatAlreadyWaits) {
  Pair pair;
  WsClient client(pair.server);
  const auto frame = [](std::size_t n) { return std::make_shared<const std::string>(n, 'x'); };
  // Fill the socket until a frame is left partly written: the queue now holds one short tail.
  WsClient::Push first = WsClient::Push::kSent;
  while (first == WsClient::Push::kSent) first = client.push(frame(4096));
  ASSERT_EQ(first, WsClient::Push::kQueued);
  EXPECT_EQ(client.push(frame(kWsQueueMaxBytes + 4096)), WsClient::Push::kQueued) << "one large frame";
  EXPECT_EQ(client.push(frame(1)), WsClient::Push::kOverflow) << "behind more than the limit";
  EXPECT_TRUE(client.overflowed());
  client.kill();
}

TEST(WsHubQueues, ARemovedClientIsNeverWrittenAgain) {
  WsHub hub;
  Pair pair;
  auto client = hub.add(pair.server);
  hub.remove(client);
  hub.remove(client);  // removing twice, or an empty reference, is harmless
  hub.remove(nullptr);
  EXPECT_EQ(hub.count(), 0u);
  EXPECT_EQ(client->push(std::make_shared<const std::string>("x")), WsClient::Push::kRefused);
  hub.send_one(client, Json::object());
  char c;
  EXPECT_EQ(recv(pair.peer, &c, 1, MSG_DONTWAIT), -1) << "nothing reached the socket";
}

}  // namespace
