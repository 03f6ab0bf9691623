// UdpPush: the push listener. Live's control script pushes what changes in the set as JSON
// datagrams; each message of a kind the script sends is relayed to every WebSocket client, and
// while the transport flows the telemetry poller rests. Nothing else is relayed: the bridge's
// own messages to the phones (jam, err, live_status...) never come from this port.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include "json/json.h"
#include "live/activity.h"
#include "live/broadcaster.h"
#include "platform/clock.h"
#include "platform/inet.h"

namespace corvalink {

inline constexpr const char* kUdpPushHost = "127.0.0.1";  // only local senders can reach it
inline constexpr std::size_t kUdpPushMaxDatagram = 8191;  // bytes read per datagram; longer ones are cut
inline constexpr std::chrono::milliseconds kUdpPushRecvTimeout{500};  // bounds how long stop waits

inline constexpr const char* kPushedSongType = "song";  // the pushed message that carries the transport
// Every "t" the control script pushes: the transport, clip slots, mixer rows, meters, structure
// changes (tracks, scenes, devices come or go) and the selection.
inline constexpr const char* kPushedTypes[] = {kPushedSongType, "slots", "mixer", "meters", "structure", "selection"};

// The message a datagram carries: an object whose "t" is one of kPushedTypes; nullopt for
// anything else (another or no "t", arrays, scalars, text that is not JSON).
std::optional<Json> pushed_object(std::string_view datagram);
// Whether a pushed message tells the transport, so the poller may rest: a "song" message.
// Meters or clip slots alone say nothing of the transport.
bool pushed_transport(const Json& message);

// The UDP port on 127.0.0.1 that the proven control script pushes from (LiveClient learns it at
// each opening); 0 while no script has proved itself. Asked for each datagram.
using PushSender = std::function<int()>;

class UdpPush {
 public:
  // Only datagrams from 127.0.0.1:`sender()` are read: any other local process could otherwise
  // show the phones a state Live does not hold, or mark the link up while Live is gone.
  UdpPush(Broadcaster& out, Activity& activity, PushSender sender, SteadyClock clock = steady_seconds);
  ~UdpPush();
  UdpPush(const UdpPush&) = delete;
  UdpPush& operator=(const UdpPush&) = delete;

  // Binds 127.0.0.1:`port` (0: the system chooses) and starts the thread. Bound before the
  // thread exists, so a taken port costs no thread. False when it cannot bind (the port is
  // taken, by another bridge's listener too); the caller tells the user.
  bool start(int port);
  // Stops and joins the thread (within kUdpPushRecvTimeout) and closes the socket.
  void stop();
  // The port bound; 0 when not listening.
  int port() const { return port_; }

  // What the thread does with one datagram.
  void relay(std::string_view datagram);

 private:
  void run(std::stop_token stop);

  // Whether a datagram from `from` is the proven script's.
  bool from_script(const sockaddr_in& from) const;

  Broadcaster& out_;
  Activity& activity_;
  const PushSender sender_;
  const SteadyClock clock_;
  int fd_ = -1;
  int port_ = 0;
  std::jthread thread_;
};

}  // namespace corvalink
