// MIDI out of the bridge for real, through a private JACK server (dummy driver): the bridge's
// source is wired to jack_midi_dump, and what reaches it is compared byte for byte. JACK is
// forced with CORVALINK_MIDI_BACKEND=jack so an ALSA sequencer on the machine changes nothing.
#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "support/bridge.h"
#include "support/jack_server.h"

using namespace corvalink;

namespace {

using namespace testsupport;

constexpr const char* kSourceName = "Corvalink MIDI";
constexpr const char* kDumpClient = "corvalink-test-dump";
constexpr auto kEventTimeout = 20s;

bool is_hex_byte(const std::string& t) {
  return t.size() == 2 && std::isxdigit(static_cast<unsigned char>(t[0])) &&
         std::isxdigit(static_cast<unsigned char>(t[1]));
}

// The events jack_midi_dump printed, one per MIDI event, as lower-case hex bytes ("90 3c 64").
// Its lines read "TIME: BYTES DESCRIPTION".
std::vector<std::string> dumped_events(const std::string& text) {
  std::vector<std::string> events;
  std::stringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::stringstream tokens(line.substr(colon + 1));
    std::string token, bytes;
    while (tokens >> token && is_hex_byte(token)) bytes += (bytes.empty() ? "" : " ") + token;
    if (!bytes.empty()) events.push_back(bytes);
  }
  return events;
}

BridgeOptions midi_bridge_options(const JackServer& jack) {
  BridgeOptions o;
  o.env = jack.env();
  o.env["CORVALINK_MIDI_BACKEND"] = "jack";
  o.unset_env = {"CORVALINK_NO_MIDI"};
  return o;
}

// The route's answer, re-serialised compactly so that comparisons print readably.
std::string post_midi(Bridge& b, const std::string& body) {
  HttpResponse r = b.post("/api/midi", body);
  EXPECT_EQ(r.status, 200) << r.raw;
  return r.status == 200 ? Json::parse(r.body).dump() : r.raw;
}

std::string answer(bool ok, const char* port) {
  Json j = Json::object();
  j["ok"] = ok;
  j["port"] = port ? Json(port) : Json(nullptr);
  return j.dump();
}

// A bridge with MIDI on, its source connected to jack_midi_dump.
class MidiOverJack : public ::testing::Test {
 protected:
  void SetUp() override {
    bridge_ = std::make_unique<Bridge>(midi_bridge_options(jack_));
    ASSERT_NE(bridge_->ready_line().find("(CoreMIDI=Corvalink MIDI, "), std::string::npos)
        << bridge_->ready_line() << "\nbridge stderr: " << bridge_->process().stderr_text();
    const auto source = jack_.wait_for_port(std::string(":") + kSourceName);
    ASSERT_TRUE(source) << "no port for the source among the JACK ports" << diagnostics();
    dump_ = jack_.start("jack_midi_dump", {kDumpClient});
    const auto input = jack_.wait_for_port(std::string(kDumpClient) + ":input");
    ASSERT_TRUE(input) << "jack_midi_dump has no input port" << diagnostics();
    const ToolRun connect = jack_.run("jack_connect", {*source, *input});
    ASSERT_EQ(connect.status, 0) << connect.out << connect.err << diagnostics();
  }

  void TearDown() override {
    // Clients first, server last (members go in reverse order too), each closing its JACK client:
    // a client that vanishes stalls the synchronous server for seconds.
    if (dump_) {
      dump_->signal(SIGINT);
      dump_->wait_exit(5s);
    }
    if (bridge_) {
      bridge_->process().signal(SIGTERM);
      bridge_->process().wait_exit(5s);
    }
  }

  // Everything the processes printed, for failure messages.
  std::string diagnostics() {
    std::string text = "\n--- jackd:\n" + jack_.log();
    if (dump_) text += "\n--- jack_midi_dump:\n" + dump_->stdout_text() + dump_->stderr_text();
    if (bridge_) text += "\n--- bridge stderr:\n" + bridge_->process().stderr_text();
    return text;
  }

  // Waits until the dump has shown `count` events, then returns all it has shown.
  std::vector<std::string> events(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kEventTimeout;
    auto seen = dumped_events(dump_->stdout_text());
    while (seen.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      seen = dumped_events(dump_->stdout_text());
    }
    return seen;
  }

  JackServer jack_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<Process> dump_;
};

TEST_F(MidiOverJack, NoteOnReachesJack) {
  EXPECT_EQ(post_midi(*bridge_, R"({"kind":"note_on","ch":0,"d1":60,"d2":100})"), answer(true, kSourceName));
  EXPECT_EQ(events(1), std::vector<std::string>{"90 3c 64"}) << diagnostics();
}

TEST_F(MidiOverJack, PanicIsTwoSeparateMessagesOnItsChannel) {
  EXPECT_EQ(post_midi(*bridge_, R"({"kind":"panic","ch":2})"), answer(true, kSourceName));
  EXPECT_EQ(events(2), (std::vector<std::string>{"b2 7b 00", "b2 78 00"})) << diagnostics();
}

TEST_F(MidiOverJack, MembersAreReadLenientlyAndClamped) {
  struct Case {
    const char* body;
    const char* bytes;
    const char* why;
  };
  const Case cases[] = {
      {R"({"kind":"note_off","ch":1.9,"d1":"60","d2":true})", "81 00 01",
       "float truncated, string reads 0, true reads 1"},
      {R"({"kind":"cc","ch":16,"d1":4294967303,"d2":-4294967200})", "bf 7f 00",
       "values beyond int saturate instead of wrapping to 7 and 96"},
      {R"({"kind":"note_on","ch":-3,"d1":200,"d2":64})", "90 7f 40", "channel -3 is 0, note 200 is 127"},
      {R"({"kind":"note_on","d1":60})", "90 3c 00", "missing members read 0: note on, velocity 0"},
      {R"({"kind":"pb","d1":8192})", "e0 00 40", "bend centre as low then high 7 bits"},
      {R"({"kind":"pb","d1":20000,"d2":5})", "e0 7f 7f", "bend clamps to 16383; d2 ignored"},
      {R"({"kind":"pc","ch":3,"d1":5,"d2":9})", "c3 05", "program change is two bytes"},
      {R"({"kind":"note_on","ch":null,"d1":[1],"d2":{"v":1}})", "90 00 00", "null, array, object read 0"},
  };
  std::size_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(post_midi(*bridge_, c.body), answer(true, kSourceName));
    const auto seen = events(++n);
    ASSERT_EQ(seen.size(), n) << "no MIDI event arrived for " << c.body << diagnostics();
    EXPECT_EQ(seen.back(), c.bytes) << c.body;
  }
}

TEST_F(MidiOverJack, UnknownKindsAnswerOkFalseAndEmitNothing) {
  struct Case {
    const char* body;
    const char* why;
  };
  const Case cases[] = {
      {R"({"kind":"sysex","ch":0,"d1":60,"d2":100})", "not a kind the bridge knows"},
      {R"({"kind":"NOTE_ON","ch":0,"d1":60,"d2":100})", "kinds are case-sensitive"},
      {R"({"ch":0,"d1":60,"d2":100})", "kind missing"},
      {R"({"kind":144,"d1":60,"d2":100})", "kind not a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(post_midi(*bridge_, c.body), answer(false, kSourceName));
  }
  // A marker after them: it must be the first and only event the dump saw.
  EXPECT_EQ(post_midi(*bridge_, R"({"kind":"cc","ch":5,"d1":1,"d2":2})"), answer(true, kSourceName));
  EXPECT_EQ(events(1), std::vector<std::string>{"b5 01 02"}) << diagnostics();
}

// With a JACK server running and JACK forced, every way of switching MIDI off must keep the
// source away; so must the absence of a server.
TEST(MidiOff, NoSourceAndRouteAnswersPortNull) {
  JackServer jack;
  struct Case {
    std::map<std::string, std::string> env;
    const char* why;
  };
  const Case cases[] = {
      {{{"CORVALINK_NO_MIDI", "1"}}, "CORVALINK_NO_MIDI=1"},
      {{{"TESSARUNE_NO_MIDI", "1"}}, "the older TESSARUNE_NO_MIDI=1"},
      {{{"CORVALINK_NO_MIDI", "yes"}}, "any other value switches it off too"},
      {{{"CORVALINK_NO_MIDI", ""}}, "an empty value counts as set"},
      {{{"JACK_DEFAULT_SERVER", jack.name() + "-absent"}}, "no JACK server by that name: off, silently"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    BridgeOptions o = midi_bridge_options(jack);
    for (const auto& [k, v] : c.env) {
      o.env[k] = v;
      std::erase(o.unset_env, k);
    }
    Bridge b(o);
    EXPECT_NE(b.ready_line().find("(CoreMIDI=OFF, "), std::string::npos) << b.ready_line();
    EXPECT_EQ(post_midi(b, R"({"kind":"note_on","ch":0,"d1":60,"d2":100})"), answer(false, nullptr));
    for (const auto& port : jack.ports()) EXPECT_EQ(port.find("CorvalinkBridge"), std::string::npos) << port;
    const std::string err = b.process().stderr_text();
    for (const char* word : {"jack", "JACK", "ALSA", "Midi", "MIDI"}) {
      EXPECT_EQ(err.find(word), std::string::npos) << "start-up noise: " << err;
    }
  }
}

}  // namespace
