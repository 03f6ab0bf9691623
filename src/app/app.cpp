// Building, starting and stopping the services.
#include "app/app.h"

#include "api/routes.h"
#include "config/version.h"
#include "platform/lan_ip.h"

namespace corvalink {

namespace {

// The readiness line's root when no web app was found.
constexpr const char* kBuiltInRootText = "built-in";

}  // namespace

App::App(Config config) : config_(std::move(config)) {}

bool App::start() {
  const BoundSocket listener = server_.listen(config_.http_port);
  if (listener.fd < 0) return false;
  listen_fd_ = listener.fd;
  http_port_ = listener.port;

  midi_ = std::make_unique<CoreMidiOut>(config_.midi_source_name, config_.midi_backend, config_.midi_port);
  live_ = std::make_unique<LiveClient>(config_.live_host, config_.live_port, config_.udp_port, config_.live_secret);
  live_->start_worker();
  LiveClient& live = *live_;
  const LiveCommand live_cmd = [&live](const std::string& type, const Json& params) { return live.cmd(type, params); };
  const LiveBatch live_batch = [&live](const std::vector<LiveRequest>& requests) { return live.cmd_all(requests); };
  snapshot_ = std::make_unique<SnapshotCache>(live_batch, BridgeFacts{http_port_, !config_.access_token.empty()});
  policy_ = std::make_unique<ApiPolicy>(config_, http_port_, jam_, activity_);
  services_ = std::make_unique<Services>(
      Services{config_, http_port_, live, *snapshot_, hub_, sessions_, jam_, journal_, *midi_, activity_, tasks_, learn_});
  router_ = make_router(*services_, *policy_);

  push_ = std::make_unique<UdpPush>(broadcaster_, activity_, [&live] { return live.script_push_port(); });
  // A taken port costs only the listener (telemetry polls on, as it would without pushes), and
  // push_notice says so.
  if (config_.udp_push_enabled) push_refused_ = !push_->start(config_.udp_push_port);
  // Telemetry also judges the link by every other command, and has the set read afresh when
  // Live answers again after leaving commands unanswered.
  telemetry_ = std::make_unique<Telemetry>(live_cmd, broadcaster_, activity_, steady_seconds,
                                           TelemetryLink{&live.link_tally(), snapshot_.get()});
  telemetry_->start();

  if (config_.bonjour_enabled) {
    advertiser_ = std::make_unique<MdnsAdvertiser>(http_port_);
    watcher_ = std::make_unique<MdnsWatcher>(*advertiser_, get_lan_ip);
    watcher_->start();
  }
  trimmer_.start();
  return true;
}

void App::serve(const std::atomic<bool>& running) { server_.run(running); }

void App::stop() {
  if (watcher_) watcher_->stop();  // withdraws the advertisement on its way out
  if (live_) live_->shut_down();
  server_.stop_connections();
  server_.close_listener();
  tasks_.stop();  // no request is left to add one
  if (telemetry_) telemetry_->stop();
  if (push_) push_->stop();
  if (live_) live_->stop_worker();
  trimmer_.stop();
}

std::string App::push_notice() const {
  if (!push_refused_) return "";
  const std::string port = std::to_string(config_.udp_push_port);
  return std::string("Pushed Live state is off: UDP port ") + port + " on " + kUdpPushHost +
         " is taken (another bridge?). Set CORVALINK_PUSH_PORT=<free port> for this bridge and the same for "
         "Live (its control script reads it), or CORVALINK_NO_UDP_PUSH=1 to go without pushes";
}

std::string App::ready_text() const {
  const bool midi_on = midi_ && midi_->ready();
  return std::string("Native C++20 Bridge ") + kBridgeReleaseTag + " ready on http://" + get_lan_ip() + ":" +
         std::to_string(http_port_) + " (CoreMIDI=" + (midi_on ? midi_->name() : "OFF") +
         ", root=" + (config_.web_root.empty() ? std::string(kBuiltInRootText) : config_.web_root.string()) + ")";
}

}  // namespace corvalink
