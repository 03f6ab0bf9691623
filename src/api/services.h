// What the route families work with: the App's services, and the part the Live control routes get.
#pragma once

#include "api/journal.h"
#include "api/learn_recording.h"
#include "api/ws_sessions.h"
#include "config/config.h"
#include "jam/jam_state.h"
#include "live/activity.h"
#include "live/live_client.h"
#include "live/snapshot.h"
#include "platform/delayed_tasks.h"
#include "platform/midi_out.h"
#include "ws/hub.h"

namespace corvalink {

// The answer of a route whose delayed job finds no place (DelayedTasks::kMaxWaiting): a moment
// later the jobs before it have run.
inline constexpr const char* kTooManyDelayedJobs = "Too many delayed actions waiting, try again shortly";

// What the routes that drive Live work with: the link, the set snapshot, the broadcasts, the
// journal and delayed jobs. They see nothing of jam mode, MIDI, learn or the sessions.
struct ControlServices {
  LiveClient& live;
  SnapshotCache& snapshot;
  WsHub& hub;
  Journal& journal;
  DelayedTasks& tasks;
};

// Everything the App hands the routing tables; each family is given the part it uses.
struct Services {
  const Config& config;
  int http_port;  // the port bound (the configured one may be 0)
  LiveClient& live;
  SnapshotCache& snapshot;
  WsHub& hub;
  WsSessions& sessions;  // who opened each of the hub's sessions
  JamState& jam;
  Journal& journal;
  CoreMidiOut& midi;
  Activity& activity;
  DelayedTasks& tasks;  // jobs that run after the request has been answered
  LearnRecording& learn;

  ControlServices control() const { return {live, snapshot, hub, journal, tasks}; }
};

}  // namespace corvalink
