// LiveClient: the bridge's one link to Live. A TCP command channel to the control script with
// many commands in flight (each written as soon as it is asked, replies matched in order,
// reconnecting once), a UDP socket to the smooth device, and a worker that sends only the
// newest coalesced command per control.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "json/json.h"
#include "live/link_tally.h"
#include "live/live_batch.h"
#include "platform/inet.h"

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
// The least free room a receive is given. It takes all the room there is, and the buffer doubles
// as a reply grows, so a large reply comes in a few large pieces rather than many small ones.
inline constexpr std::size_t kLiveRecvMinRoom = 8192;
inline constexpr std::size_t kLiveMaxReply = 8388608;  // 8 MiB: an incomplete reply past this fails
// Commands written but not yet answered. Live answers everything waiting at its tick, so this
// bounds the work one tick is handed; a 256-track snapshot level still goes in one.
inline constexpr std::size_t kLiveMaxInFlight = 256;
// Request bytes written but not yet answered. Kept below what the two sockets' buffers hold on
// any system (64 KiB + 64 KiB at least), so that a write never waits on a script that waits for
// its replies to be read. A larger request goes alone.
inline constexpr std::size_t kLiveMaxUnansweredBytes = 64 * 1024;

class LiveClient {
 public:
  // `secret` is what the bridge shows the control script at the opening of every connection
  // (live_hello.h).
  LiveClient(std::string host, int tcp_port, int udp_port, std::string secret,
             std::chrono::milliseconds io_timeout = kLiveIoTimeout);
  ~LiveClient();
  LiveClient(const LiveClient&) = delete;
  LiveClient& operator=(const LiveClient&) = delete;

  // Sends one command and returns the reply's "result" (an empty object when there is none).
  // Throws std::runtime_error with one of the texts above, or the script's own message; a
  // command written and left unanswered (kLiveRecvTimeout) throws it as LiveNoAnswer.
  Json cmd(const std::string& type, const Json& params);

  // Sends every command at once (as many as the limits above let through, the rest as answers
  // make room) and returns their outcomes in request order. Never throws for a command's failure.
  std::vector<LiveOutcome> cmd_all(const std::vector<LiveRequest>& requests);

  // One OSC datagram to the smooth device; fire and forget.
  void send_smooth_udp(const std::string& target, const JsonArray& args);

  // Files a command under a coalescing key, replacing any command still waiting there.
  void enqueue_latest(const std::string& key, const std::string& type, Json params);

  void start_worker();
  // Stops and joins the worker after the batch in progress; commands still pending are dropped.
  void stop_worker();

  // For shutdown: every command in flight fails at once and every later one throws
  // kLiveUnreachable without connecting, so that no thread waits on Live any longer.
  void shut_down();

  // Every command's outcome as the link saw it, for whoever tells the phones about Live.
  LinkTally& link_tally() { return tally_; }

  // The UDP port the proven control script pushes its state from, as its last opening said; 0
  // before any opening succeeded or when it pushes nothing. Pushed datagrams from elsewhere are
  // not the script's.
  int script_push_port() const { return script_push_port_.load(); }

 private:
  struct Exchange;
  struct Connection;
  // Why a connection ended, which decides each in-flight command's error and whether it is sent
  // again.
  enum class Break { kClosed, kReset, kRecvFailed, kTooLarge, kSendFailed, kShutDown };

  // Writes `batch` (all of it fits the limits) on the open connection, opening one if needed;
  // `opened` holds the connection this call opened, if any. Fails the batch when no connection
  // can be opened.
  void submit(const std::vector<Exchange*>& batch, std::shared_ptr<Connection>& opened);
  // How many of `exchanges` from `from` fit the limits now; waits until at least one does.
  std::size_t wait_for_room(const std::vector<Exchange*>& exchanges, std::size_t from);
  // Writes as many of `exchanges` from `from` as fit, waits for their outcomes and returns their
  // count.
  std::size_t send_window(const std::vector<Exchange*>& exchanges, std::size_t from,
                          std::shared_ptr<Connection>& opened);
  // Returns once `ex` is answered, failed or marked for its retry; reads replies for every
  // caller while no one else does.
  void wait_for(Exchange& ex);
  // One receive for everyone waiting, with mu_ held on entry and exit (released around it).
  void read_once(std::unique_lock<std::mutex>& lock);
  // Ends the current connection: every command in flight fails or is marked for its retry.
  void break_locked(Break why);
  // Connects and runs the opening; null with `error` set when either fails. write_mu_ held.
  std::shared_ptr<Connection> connect_tcp(std::string& error);
  // Whether an idle kept connection may carry the next command: still open, and holding no bytes
  // that no command asked for (a late or extra answer would be taken for the next one's). mu_
  // held, nothing in flight.
  static bool in_step(Connection& c);
  void worker_loop(std::stop_token stop);

  const std::string host_;
  const int tcp_port_;
  const int udp_port_;
  const std::string secret_;
  const std::chrono::milliseconds io_timeout_;
  std::atomic<int> script_push_port_{0};

  // Lock order: write_mu_ before mu_. write_mu_ keeps the wire's order of requests that of
  // in_flight_; it is held while writing, never while reading.
  std::mutex write_mu_;
  std::mutex mu_;                           // guards everything below
  std::shared_ptr<Connection> conn_;        // null while closed
  int opening_fd_ = -1;                     // a connection still in its opening, not yet conn_
  std::deque<Exchange*> in_flight_;         // written on conn_, oldest first
  std::size_t unanswered_bytes_ = 0;        // request bytes of in_flight_
  bool reading_ = false;                    // a caller is receiving for everyone
  bool owes_answer_ = false;                // commands went unanswered since Live last answered
  std::condition_variable room_cv_;         // in_flight_ shrank, or shut down
  std::atomic<bool> shut_down_{false};
  LinkTally tally_;  // atomics, counted with or without mu_

  int udp_fd_ = -1;    // created with the object; sendto on it needs no lock
  sockaddr_in udp_addr_{};

  std::mutex queue_mu_;  // guards pending_; never held while a command runs
  std::condition_variable_any queue_cv_;
  std::map<std::string, std::pair<std::string, Json>> pending_;  // key -> (type, params)
  std::jthread worker_;  // declared last: joined before the members it uses go
};

}  // namespace corvalink
