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

// What the status and diagnostics routes report on.
struct StatusServices {
  const Config& config;
  int http_port;
  LiveClient& live;
  SnapshotCache& snapshot;
  WsHub& hub;
  CoreMidiOut& midi;
};

// What the jam route works with: the tables, the sessions it tells, the journal.
struct JamServices {
  JamState& jam;
  WsHub& hub;
  WsSessions& sessions;
  Journal& journal;
};

// What pairing needs: the port and token to put in the address, and the seats on record.
struct PairServices {
  const Config& config;
  int http_port;
  JamState& jam;
};

// What a WebSocket session and its fast moves work with.
struct RealtimeServices {
  LiveClient& live;
  SnapshotCache& snapshot;
  WsHub& hub;
  WsSessions& sessions;
  JamState& jam;
  CoreMidiOut& midi;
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
  StatusServices status() const { return {config, http_port, live, snapshot, hub, midi}; }
  JamServices jam_family() const { return {jam, hub, sessions, journal}; }
  PairServices pairing() const { return {config, http_port, jam}; }
  RealtimeServices realtime() const { return {live, snapshot, hub, sessions, jam, midi}; }
};

}  // namespace corvalink
