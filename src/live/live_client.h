// LiveClient: the bridge's one link to Live. A TCP command channel to the control script (one
// request, one reply, reconnecting once), a UDP socket to the smooth device, and a worker that
// sends only the newest coalesced command per control.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "json/json.h"

namespace corvalink {

// Failure texts of cmd, as callers and clients see them.
inline constexpr const char* kLiveUnreachable = "Corvalink Live script unreachable";
inline constexpr const char* kLiveSendFailed = "Failed sending to Corvalink Live script";
inline constexpr const char* kLiveClosed = "Corvalink Live script closed connection";
inline constexpr const char* kLiveRecvTimeout = "Corvalink Live script recv timeout";
inline constexpr const char* kLiveTooLarge = "Corvalink Live script response too large";
inline constexpr const char* kLiveCommandFailed = "Corvalink Live script command failed";
inline constexpr const char* kLiveErrorDefault = "Ableton error";

// Limits of the command channel.
inline constexpr std::chrono::milliseconds kLiveIoTimeout{12000};  // per receive and per send
inline constexpr std::size_t kLiveRecvChunk = 8192;
inline constexpr std::size_t kLiveMaxReply = 8388608;  // 8 MiB: an incomplete reply past this fails

class LiveClient {
 public:
  LiveClient(std::string host, int tcp_port, int udp_port,
             std::chrono::milliseconds io_timeout = kLiveIoTimeout);
  ~LiveClient();
  LiveClient(const LiveClient&) = delete;
  LiveClient& operator=(const LiveClient&) = delete;

  // Sends one command and returns the reply's "result" (an empty object when there is none).
  // Throws std::runtime_error with one of the texts above, or the script's own message.
  Json cmd(const std::string& type, const Json& params);

  // One OSC datagram to the smooth device; fire and forget.
  void send_smooth_udp(const std::string& target, const JsonArray& args);

  // Files a command under a coalescing key, replacing any command still waiting there.
  void enqueue_latest(const std::string& key, const std::string& type, Json params);

  void start_worker();
  // Stops and joins the worker after the batch in progress; commands still pending are dropped.
  void stop_worker();

  // For shutdown: the exchange in progress fails at once and every later cmd throws
  // kLiveUnreachable without connecting, so that no thread waits on Live any longer.
  void shut_down();

 private:
  bool connect_tcp();  // cmd_mu_ held
  void close_tcp();    // cmd_mu_ held
  void worker_loop(std::stop_token stop);

  const std::string host_;
  const int tcp_port_;
  const int udp_port_;
  const std::chrono::milliseconds io_timeout_;

  std::mutex cmd_mu_;  // one whole exchange on tcp_fd_, network waits included
  // tcp_fd_ is read by the cmd_mu_ holder; it is written only with both cmd_mu_ and fd_mu_ held,
  // so that shut_down (which takes fd_mu_ alone) never reaches a closed, reused number.
  std::mutex fd_mu_;
  int tcp_fd_ = -1;
  std::atomic<bool> shut_down_{false};

  int udp_fd_ = -1;    // created with the object; sendto on it needs no lock
  sockaddr_in udp_addr_{};

  std::mutex queue_mu_;  // guards pending_; never held while a command runs
  std::condition_variable_any queue_cv_;
  std::map<std::string, std::pair<std::string, Json>> pending_;  // key -> (type, params)
  std::jthread worker_;  // declared last: joined before the members it uses go
};

}  // namespace corvalink
