// /api/health and /api/diag. Both ask Live for its session info once per request: health lets
// a failure become the pipeline's 503, diag reports it inside its rows (labels in French, as
// the troubleshooting screen shows them).
#include "api/status.h"

#include <chrono>
#include <exception>
#include <string>

#include "config/version.h"
#include "live/live_protocol.h"
#include "platform/lan_ip.h"

namespace corvalink {

namespace {

constexpr const char* kDiagEngine = "cpp20-native";
constexpr const char* kDot = " \u00B7 ";  // space, middle dot, space

constexpr const char* kRowBridgeLabel = "Pont natif C++20";
constexpr const char* kRowTcpLabel = "TCP Corvalink Live";
constexpr const char* kRowRsLabel = "Remote Script Live";
constexpr const char* kRowUdpLabel = "UDP Smooth LOM";
constexpr const char* kRowSmoothLabel = "M4L Smooth LOM";

constexpr const char* kPortWord = "port ";
constexpr const char* kMidiWord = "CoreMIDI ";
constexpr const char* kLiveUnreached = "Injoignable";
constexpr const char* kTracksWord = " pistes";
constexpr const char* kMsUnit = " ms";
constexpr const char* kMidiOn = "OK";
constexpr const char* kMidiOff = "OFF";
constexpr const char* kSmoothOn = "Actif";
constexpr const char* kSmoothOff = "Mode Remote Script";

Json check_row(const char* id, const char* label, bool ok, std::string detail) {
  Json row = Json::object();
  row["id"] = id;
  row["label"] = label;
  row["ok"] = ok;
  row["detail"] = std::move(detail);
  return row;
}

struct LiveProbe {
  bool reachable = false;
  std::string detail = kLiveUnreached;
};

// One "get_session_info": the track count and round trip, or the command's failure message.
LiveProbe probe_live(LiveClient& live) {
  LiveProbe probe;
  Json session;
  const auto t0 = std::chrono::steady_clock::now();
  try {
    session = live.cmd(live_cmd::kGetSessionInfo, Json::object());
  } catch (const std::exception& e) {
    probe.detail = e.what();
    return probe;
  } catch (...) {
    // Not a failure the script reports; the route must still answer, so Live counts as unreached.
    return probe;
  }
  const auto t1 = std::chrono::steady_clock::now();
  probe.reachable = true;
  try {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t1 - t0).count();
    probe.detail = std::to_string(session.at("track_count").as_int(0)) + kTracksWord + kDot +
                   std::to_string(ms) + kMsUnit;
  } catch (const std::exception& e) {
    probe.detail = e.what();
  }
  return probe;
}

}  // namespace

Json run_diag(const StatusServices& services) {
  const Config& config = services.config;
  Json links = Json::array();
  links.push_back(check_row("bridge", kRowBridgeLabel, true,
                            std::string("v") + kBridgeVersion + kDot + kPortWord + std::to_string(services.http_port) +
                                kDot + kMidiWord + (services.midi.ready() ? kMidiOn : kMidiOff)));
  const LiveProbe probe = probe_live(services.live);
  links.push_back(
      check_row("tcp", kRowTcpLabel, probe.reachable, config.live_host + ":" + std::to_string(config.live_port)));
  links.push_back(check_row("rs", kRowRsLabel, probe.reachable, probe.detail));
  links.push_back(check_row("udp", kRowUdpLabel, true, kPortWord + std::to_string(config.udp_port)));
  const bool smooth = services.snapshot.smooth_active();
  links.push_back(check_row("smooth", kRowSmoothLabel, smooth, smooth ? kSmoothOn : kSmoothOff));

  Json out = Json::object();
  out["ok"] = probe.reachable;
  out["engine"] = kDiagEngine;
  out["links"] = std::move(links);
  out["ws_clients"] = static_cast<std::int64_t>(services.hub.count());
  // Phones closed since start because they fell too far behind their frames (a bad Wi-Fi).
  out["ws_closed_behind"] = static_cast<std::int64_t>(services.hub.overflow_closes());
  out["lan_ip"] = get_lan_ip();
  // Where MIDI needs a port the user installs (Windows): the one it sends to, or what to install
  // and set.
  if (services.midi.port() && !services.midi.port()->empty()) out["midi_port"] = *services.midi.port();
  if (!services.midi.notice().empty()) out["midi_hint"] = services.midi.notice();
  return out;
}

// A failing command leaves this route as an exception: the GET pipeline answers it with 503.
Reply get_health(const StatusServices& services, const Request&) {
  Json out = Json::object();
  out["ok"] = true;
  out["session"] = services.live.cmd(live_cmd::kGetSessionInfo, Json::object());
  out["lan_ip"] = get_lan_ip();
  out["port"] = services.http_port;
  out["smooth_lom"] = services.snapshot.smooth_active();
  out["ws_clients"] = static_cast<std::int64_t>(services.hub.count());
  out["auth_required"] = !services.config.access_token.empty();
  out["version"] = kBridgeVersion;
  return {200, std::move(out)};
}

Reply get_diag(const StatusServices& services, const Request&) { return {200, run_diag(services)}; }

}  // namespace corvalink
