// The bridge's opening of a command connection: it proves the secret before any command, learns
// the script's push port, and turns each way the opening can fail into words a musician can act on.
#include <gtest/gtest.h>

#include "live/live_client.h"
#include "live/live_hello.h"
#include "platform/hmac_sha1.h"
#include "support/fake_peer.h"
#include "support/live_secret.h"

using namespace corvalink;
using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr auto kIoTimeout = 2s;

std::string error_of(LiveClient& live) {
  try {
    live.cmd("get_session_info", Json::object());
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(HmacSha1, KnownAnswers) {
  struct Case {
    std::string key, message;
    const char* digest;
    const char* why;
  };
  // RFC 2202, test cases 1, 2 and 6.
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00", "a short key"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79", "a key shorter than the digest"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112", "a key longer than a block is hashed first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(hmac_sha1_hex(c.key, c.message), c.digest);
  }
}

TEST(LiveOpening, TheProofComesBeforeAnyCommandAndNamesThePushPort) {
  FakePeer peer(answer_all("{}"), FakePeer::Opening::kProve, 50123);
  LiveClient live("127.0.0.1", peer.port(), 9, kTestLiveSecret, kIoTimeout);
  EXPECT_EQ(live.script_push_port(), 0) << "nothing is known before an opening";
  EXPECT_EQ(error_of(live), "(no error)");
  EXPECT_EQ(live.script_push_port(), 50123);
  EXPECT_EQ(peer.requests().size(), 1u) << "the command came after the opening, once";
}

TEST(LiveOpening, EachFailureSaysWhatToDo) {
  const std::string challenge = R"({"result":{"challenge":"00112233445566778899aabbccddeeff","protocol":1},"status":"success"})";
  struct Case {
    FakePeer::Script script;
    std::string error;
    const char* why;
  };
  const Case cases[] = {
      {[](PeerConnection& c, int) {
         c.read_request();
         c.send(R"({"message":"Unknown command: hello","status":"error"})" "\n");
       },
       live_hello::kScriptOutdated, "a control script from an older install"},
      {[](PeerConnection& c, int) {
         c.read_request();
         c.send(R"({"message":")" + live_hello::no_secret_text("/Users/x/.corvalink/live-secret") + R"(","status":"error"})");
       },
       live_hello::no_secret_text("/Users/x/.corvalink/live-secret"), "the script's own refusal is passed on"},
      {[challenge](PeerConnection& c, int) {
         c.read_request();
         c.send(challenge);
         c.read_request();
         c.send(R"({"message":")" + live_hello::full_text(31) + R"(","status":"error"})");
       },
       live_hello::full_text(31), "a full script says so"},
      {[](PeerConnection& c, int) {
         c.read_request();
         c.send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
       },
       live_hello::kNotTheScript, "another program on the port"},
      {[](PeerConnection& c, int) {
         c.read_request();
         c.send(R"({"result":{},"status":"success"})");
       },
       live_hello::kNotTheScript, "a hello answered without a challenge"},
      {[](PeerConnection& c, int) { c.read_request(); }, kLiveClosed, "closed during the opening"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePeer peer(c.script, FakePeer::Opening::kNone);
    LiveClient live("127.0.0.1", peer.port(), 9, kTestLiveSecret, kIoTimeout);
    EXPECT_EQ(error_of(live), c.error);
    ASSERT_FALSE(peer.requests().empty());
    EXPECT_EQ(peer.requests().front(), R"({"params":{"client":"corvalink-bridge","protocol":1},"type":"hello"})");
    for (const std::string& request : peer.requests()) {
      EXPECT_EQ(request.find("get_session_info"), std::string::npos) << "no command before the proof";
    }
  }
}

TEST(LiveOpening, AWrongSecretReachesNoCommand) {
  FakePeer peer(answer_all("{}"));
  LiveClient live("127.0.0.1", peer.port(), 9, std::string(64, 'f'), kIoTimeout);
  EXPECT_EQ(error_of(live), live_hello::wrong_secret_text("the test's secret"));
  EXPECT_TRUE(peer.requests().empty());
}

}  // namespace
