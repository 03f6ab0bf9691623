// What LiveClient tells of commands Live did not answer, and what it never sends twice, against
// scripted peers: a time-out is the one failure thrown as LiveNoAnswer and the one after which
// Live's next answer asks for the set to be read afresh; every outcome is counted for the link's
// state; a command that adds or removes something is not sent again after a stale connection.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "live/live_client.h"
#include "support/fake_peer.h"
#include "support/live_secret.h"

using namespace corvalink;

namespace {

using namespace testsupport;
using namespace std::chrono_literals;

constexpr auto kTestIoTimeout = 500ms;   // the silent row waits it out
constexpr auto kPatientIoTimeout = 20s;  // for rows about something else, however slow the build

std::string reply_naming(const std::string& request) {
  return R"({"result":)" + Json::parse(request).at("type").dump() + "}\n";
}

// The first connection does what a row says with its first request; later ones answer all.
FakePeer::Script first_then_answer(std::function<void(PeerConnection&, const std::string&)> first) {
  return [first](PeerConnection& conn, int index) {
    if (index == 0) {
      if (auto req = conn.read_request()) first(conn, *req);
      return;
    }
    while (auto req = conn.read_request()) conn.send(reply_naming(*req));
  };
}

TEST(LiveUnanswered, OnlyATimeOutIsNoAnswerAndOnlyItMakesTheNextAnswerAskForAReread) {
  struct Case {
    const char* why;
    std::function<void(PeerConnection&, const std::string&)> first;
    std::chrono::milliseconds io_timeout;
    const char* error;
    bool no_answer;   // thrown as LiveNoAnswer
    bool failure;     // counted as a command that met no reply
  };
  const Case cases[] = {
      {"silent past the time-out: it sits in Live's socket and may still run",
       // Held until the bridge gives up and closes it.
       [](PeerConnection& conn, const std::string&) { conn.read_request(5s); }, kTestIoTimeout, kLiveRecvTimeout,
       true, true},
      {"closed before any reply, on the connection it opened",
       [](PeerConnection&, const std::string&) {}, kPatientIoTimeout, kLiveClosed, false, true},
      {"an error reply: Live answered",
       [](PeerConnection& conn, const std::string&) {
         conn.send(R"({"status":"error","message":"Track index out of range"})" "\n");
         while (auto req = conn.read_request()) conn.send(reply_naming(*req));
       },
       kPatientIoTimeout, "Track index out of range", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePeer peer(first_then_answer(c.first));
    LiveClient live("127.0.0.1", peer.port(), 9, kTestLiveSecret, c.io_timeout);
    LinkTally& tally = live.link_tally();
    std::string error;
    bool no_answer = false;
    try {
      live.cmd("create_midi_track", Json::object());
    } catch (const LiveNoAnswer& e) {
      no_answer = true;
      error = e.what();
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(no_answer, c.no_answer);
    EXPECT_EQ(tally.failures.load(), c.failure ? 1u : 0u);
    EXPECT_EQ(tally.answers.load(), c.failure ? 0u : 1u);
    EXPECT_FALSE(tally.answered_after_silence.load()) << "Live has not answered since";

    EXPECT_EQ(live.cmd("get_session_info", Json::object()), Json("get_session_info"));
    EXPECT_EQ(tally.answered_after_silence.exchange(false), c.no_answer);
    live.cmd("get_session_info", Json::object());
    EXPECT_FALSE(tally.answered_after_silence.load()) << "asked for once";
  }
}

// The script reads the command on a connection kept from before and closes without a word, as it
// does when it restarts (then the command never ran) or breaks down after running it: the bridge
// cannot tell which. It sends a command again only when a second copy does no harm.
TEST(LiveUnanswered, WhatAddsOrRemovesIsNotSentAgainAfterAStaleConnection) {
  struct Case {
    const char* type;
    const char* params;
    bool sent_again;
    const char* why;
  };
  const Case cases[] = {
      {"create_midi_track", R"({"index":-1})", false, "a second track"},
      {"delete_track", R"({"track_index":2})", false, "the track after it deleted too"},
      {"duplicate_clip", R"({"track_index":0,"clip_index":1})", false, "a second copy"},
      {"undo", "{}", false, "two steps taken back"},
      {"scene_action", R"({"action":"delete","scene_index":1})", false, "a scene deleted by its action"},
      {"jump_to_cue", R"({"action":"toggle"})", false, "a cue point placed and taken away again"},
      {"scene_action", R"({"action":"fire","scene_index":1})", true, "a launch: the same launch again"},
      {"jump_to_cue", R"({"action":"next"})", true, "a jump by action, no cue point made"},
      {"set_track_volume", R"({"track_index":0,"volume":0.5})", true, "the fader where the first left it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakePeer peer([](PeerConnection& conn, int index) {
      if (index == 0) {
        if (auto req = conn.read_request()) conn.send(reply_naming(*req));
        conn.read_request();  // read, never answered: the connection closes
        return;
      }
      while (auto req = conn.read_request()) conn.send(reply_naming(*req));
    });
    LiveClient live("127.0.0.1", peer.port(), 9, kTestLiveSecret, kPatientIoTimeout);
    live.cmd("first", Json::object());
    std::string error;
    try {
      live.cmd(c.type, Json::parse(c.params));
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(peer.requests().size(), c.sent_again ? 3u : 2u);
    EXPECT_EQ(error, c.sent_again ? "" : kLiveClosed) << "a command not sent again fails with what it met";
    EXPECT_EQ(live.cmd("after", Json::object()), Json("after")) << "the next command gets a fresh connection";
  }
}

}  // namespace
