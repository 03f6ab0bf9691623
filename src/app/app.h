// App: the composition root. Builds every service from the Config, owns them and their threads,
// starts them in order and stops them in the reverse order.
//
// Start: the listening socket (so that everything after it knows the bound port), MIDI, the
// Live link and its worker, the push listener, telemetry, the advertisement and its watcher, the
// allocator's idle trimmer.
// Stop: the advertisement (phones stop finding a bridge that is going), the Live link's
// exchanges (nobody waits on Live any longer), the connections (sockets shut down, threads
// waited for), the delayed jobs, telemetry, the push listener, the Live worker, the trimmer;
// MIDI closes last.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "api/journal.h"
#include "api/policy.h"
#include "api/services.h"
#include "app/hub_broadcaster.h"
#include "config/config.h"
#include "http/routes.h"
#include "http/server.h"
#include "jam/jam_state.h"
#include "live/activity.h"
#include "live/live_client.h"
#include "live/snapshot.h"
#include "live/telemetry.h"
#include "live/udp_push.h"
#include "platform/allocator.h"
#include "platform/delayed_tasks.h"
#include "platform/mdns.h"
#include "platform/mdns_watcher.h"
#include "platform/midi_out.h"
#include "ws/hub.h"

namespace corvalink {

class App {
 public:
  explicit App(Config config);
  ~App() { stop(); }
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Binds the listening socket and starts every service. False when the port cannot be bound
  // or listened on; nothing has been started then.
  bool start();
  // The accept loop, on the calling thread, until `running` is cleared and the listening
  // socket shut down.
  void serve(const std::atomic<bool>& running);
  // Stops every service in order and joins every thread. Idempotent.
  void stop();

  int listen_fd() const { return listen_fd_; }
  int http_port() const { return http_port_; }
  const Config& config() const { return config_; }
  // The readiness line, without the log prefix.
  std::string ready_text() const;
  // Why MIDI is off when a setting would turn it on (no output port named or matched), for the
  // log; empty otherwise.
  std::string midi_notice() const { return midi_ ? midi_->notice() : std::string(); }
  // Why pushed Live state is off although pushes are on (the push port is taken), and what to
  // set, for the log; empty otherwise.
  std::string push_notice() const;

 private:
  const Config config_;
  Activity activity_;
  WsHub hub_;
  WsSessions sessions_;
  HubBroadcaster broadcaster_{hub_};
  JamState jam_;
  Journal journal_;
  DelayedTasks tasks_;  // one timer thread for the jobs routes leave behind (nudge restores, recording stops)
  IdleTrimmer trimmer_;  // hands back what a burst of large answers left free
  LearnRecording learn_;
  std::unique_ptr<CoreMidiOut> midi_;
  std::unique_ptr<LiveClient> live_;
  std::unique_ptr<SnapshotCache> snapshot_;
  std::unique_ptr<ApiPolicy> policy_;
  std::unique_ptr<Services> services_;
  Router router_;
  std::unique_ptr<UdpPush> push_;
  std::unique_ptr<Telemetry> telemetry_;
  std::unique_ptr<MdnsAdvertiser> advertiser_;
  std::unique_ptr<MdnsWatcher> watcher_;
  HttpServer server_{router_};  // last: destroyed first, after its connections have ended

  int listen_fd_ = -1;
  int http_port_ = 0;
  bool push_refused_ = false;  // pushes were on, and their port could not be bound
};

}  // namespace corvalink
