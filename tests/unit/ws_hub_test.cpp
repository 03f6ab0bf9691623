// WsHub: frame headers at each length boundary, the handshake key, and dropping stalled clients.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ws/hub.h"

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

// A connected pair: the hub writes to `server`, the test reads (or doesn't) from `peer`.
struct Pair {
  int server = -1, peer = -1;
  Pair() {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    server = fds[0];
    peer = fds[1];
  }
  ~Pair() {
    close(server);
    close(peer);
  }
  std::string read_some() {
    char buf[4096];
    ssize_t n = recv(peer, buf, sizeof buf, MSG_DONTWAIT);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
  }
};

TEST(WsHubBroadcast, ReachesEveryClientAndDropsAStalledOne) {
  WsHub hub;
  hub.broadcast(Json::object());  // no clients: nothing happens
  Pair reading, stalled;
  int small = 4096;
  setsockopt(stalled.server, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  auto a = hub.add(reading.server);
  auto b = hub.add(stalled.server);
  ASSERT_EQ(hub.count(), 2u);

  // A message larger than the stalled socket's buffers: its write cannot finish in time.
  Json big = Json::object();
  big["t"] = std::string(1 << 20, 'x');
  std::thread drain([&] {
    std::string got;
    while (got.size() < (1u << 20)) {
      char buf[65536];
      ssize_t n = recv(reading.peer, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
  });
  hub.broadcast(big);
  drain.join();
  EXPECT_TRUE(a->alive);
  EXPECT_FALSE(b->alive);
  EXPECT_EQ(hub.count(), 1u);

  Json small_msg = Json::object();
  small_msg["t"] = "x";
  hub.broadcast(small_msg);
  EXPECT_EQ(reading.read_some(), WsHub::encode_frame(R"({"t":"x"})", kWsOpText));

  hub.remove(b);  // removing twice, or an empty reference, is harmless
  hub.remove(nullptr);
  hub.remove(a);
  EXPECT_EQ(hub.count(), 0u);
  EXPECT_FALSE(WsHub::send_within(a, "x", 10)) << "a removed client is never written again";
}

}  // namespace
