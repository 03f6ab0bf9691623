// The App's services built for an in-process test: a real hub, jam state, journal and snapshot
// cache, a Live link pointed at `live_port` (nothing connects until a command is sent) and MIDI
// switched off.
#pragma once

#include <string>

#include "api/policy.h"
#include "api/services.h"
#include "support/live_secret.h"

namespace testsupport {

using namespace corvalink;

struct TestServices {
  explicit TestServices(int live_port = 9, int udp_port = 9)
      : live("127.0.0.1", live_port, udp_port, kTestLiveSecret),
        snapshot([this](const std::vector<LiveRequest>& requests) { return live.cmd_all(requests); }, BridgeFacts{}) {}

  Config config;
  Activity activity;
  WsHub hub;
  WsSessions sessions;
  JamState jam;
  Journal journal;
  CoreMidiOut midi{""};
  LearnRecording learn;
  LiveClient live;
  SnapshotCache snapshot;
  DelayedTasks tasks;  // after what its jobs use: stopped and joined before they go
  ApiPolicy policy{config, 0, jam, activity};
  Services services{config, 0, live, snapshot, hub, sessions, jam, journal, midi, activity, tasks, learn};
};

}  // namespace testsupport
