// The command channel with many commands in flight, the smooth datagram path and the coalescing
// worker.
//
// Every command is written as soon as it is asked and queued in in_flight_; the script answers
// in order, so the n-th reply belongs to the n-th command. No thread of its own reads: whichever
// caller is waiting while no one else reads takes the reading role, hands each reply to its
// command's owner, and passes the role on when its own reply has come ("leader/followers"). A
// lone caller thus reads its reply itself, with no thread hop.
//
// Lock order: write_mu_, then mu_; queue_mu_ is never held with either.
#include "live/live_client.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "live/live_hello.h"
#include "live/osc.h"
#include "live/reply_framer.h"
#include "live/sent_once.h"
#include "platform/listener.h"
#include "platform/socket.h"

namespace corvalink {

namespace {

// A receive buffer grown for one large reply is given back once it is empty again.
constexpr std::size_t kKeptRecvBuffer = 256 * 1024;

std::string request_text(const std::string& type, const Json& params) {
  Json req = Json::object();
  req["params"] = params.is_object() ? params : Json::object();
  req["type"] = type;
  return req.dump();
}

// What a complete reply means for its command: its result (moved out, a large reply is never
// copied), or the script's error message.
LiveOutcome outcome_of(Json reply) {
  LiveOutcome out;
  if (!reply.is_object()) {
    out.result = Json::object();
    return out;
  }
  const Json& status = reply.at("status");
  if (status.is_string() && status.as_string() == "error") {
    out.failed = true;
    out.error = reply.at("message").as_string_or(kLiveErrorDefault);
    return out;
  }
  JsonObject& members = reply.get_object();
  auto it = members.find("result");
  out.result = it == members.end() ? Json::object() : std::move(it->second);
  return out;
}

}  // namespace

struct LiveClient::Exchange {
  enum class State { kNew, kInFlight, kRetry, kDone };

  Exchange(std::string text, bool once_only) : request(std::move(text)), once(once_only) {}

  const std::string request;   // the wire text, kept for the one retry
  const bool once;             // adds or removes something in the set: never sent again
  int attempt = 0;
  bool reused = false;         // written on a connection that this call did not open
  bool reply_started = false;  // some byte of its reply has arrived
  State state = State::kNew;   // guarded by mu_, as are the members above
  LiveOutcome outcome;         // set with kDone
  std::condition_variable cv;  // its owner waits here for kDone, kRetry or the reading role
};

// One TCP connection. The descriptor is closed when the last user lets go, so a reader or a
// writer never reaches a number that was closed and reused.
struct LiveClient::Connection {
  explicit Connection(int f) : fd(f) {}
  ~Connection() { close_socket(fd); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const int fd;
  // Touched only by the caller holding the reading role: received bytes not yet framed as a
  // reply, in rx[0, rx_end).
  std::string rx;
  std::size_t rx_end = 0;
  ReplyFramer framer;
  bool hopeless = false;  // a reply that can never parse: read on until the time-out or size limit
};

LiveClient::LiveClient(std::string host, int tcp_port, int udp_port, std::string secret,
                       std::chrono::milliseconds io_timeout)
    : host_(std::move(host)), tcp_port_(tcp_port), udp_port_(udp_port), secret_(std::move(secret)),
      io_timeout_(io_timeout) {
  udp_fd_ = open_udp_sender();
  udp_addr_ = ipv4_address(host_, udp_port_);
}

LiveClient::~LiveClient() {
  stop_worker();
  conn_.reset();
  close_socket(udp_fd_);
}

std::shared_ptr<LiveClient::Connection> LiveClient::connect_tcp(std::string& error) {
  error = kLiveUnreachable;
  if (shut_down_.load()) return nullptr;
  const int fd = corvalink::connect_tcp(ipv4_address(host_, tcp_port_), static_cast<int>(io_timeout_.count()));
  if (fd < 0) return nullptr;
  auto conn = std::make_shared<Connection>(fd);
  {
    std::lock_guard lock(mu_);
    if (shut_down_.load()) return nullptr;
    opening_fd_ = fd;  // so that a shutdown wakes the opening's receive too
  }
  // No command goes before the script knows this is the bridge; a refusal is the command's error.
  HelloOutcome hello = introduce_bridge(fd, secret_);
  {
    std::lock_guard lock(mu_);
    opening_fd_ = -1;
  }
  if (!hello.ok) {
    error = std::move(hello.error);
    return nullptr;
  }
  script_push_port_.store(hello.push_port);
  return conn;
}

bool LiveClient::in_step(Connection& c) {
  // With nothing in flight no one reads, and every byte received so far belonged to a reply.
  if (c.hopeless || c.framer.started()) return false;
  char bytes[64];
  while (true) {
    const IoResult got = recv_nowait(c.fd, bytes, sizeof bytes);
    // Closed while idle (Live restarted) or failed: open a fresh one now.
    if (got.status != IoStatus::kData) return got.status == IoStatus::kWouldBlock;
    for (std::size_t i = 0; i < got.count; ++i) {
      if (bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\r' && bytes[i] != '\n') return false;
    }
  }
}

void LiveClient::shut_down() {
  shut_down_.store(true);
  std::lock_guard lock(mu_);
  if (opening_fd_ >= 0) shutdown_both(opening_fd_);
  break_locked(Break::kShutDown);
}

void LiveClient::break_locked(Break why) {
  // Wakes a reader or writer blocked on this connection; they find conn_ changed and leave.
  if (conn_) shutdown_both(conn_->fd);
  conn_.reset();
  // A connection kept from before may have gone stale while idle (Live restarted): a command
  // whose reply had not begun goes once more on a fresh one, unless it adds or removes something
  // (Live may have carried it out before the connection broke). Nothing else is sent twice.
  const bool stale = why == Break::kClosed || why == Break::kReset || why == Break::kSendFailed;
  // Written and never answered: Live may still carry these out, and its next answer says the
  // set may have changed meanwhile.
  const bool unanswered = why == Break::kRecvFailed && !shut_down_.load();
  if (unanswered && !in_flight_.empty()) owes_answer_ = true;
  const char* text = why == Break::kClosed       ? kLiveClosed
                     : why == Break::kTooLarge   ? kLiveTooLarge
                     : why == Break::kSendFailed ? kLiveSendFailed
                     : why == Break::kShutDown   ? kLiveUnreachable
                                                 : kLiveRecvTimeout;
  for (Exchange* ex : in_flight_) {
    if (!shut_down_.load() && stale && !ex->once && ex->attempt == 0 && ex->reused && !ex->reply_started) {
      ex->state = Exchange::State::kRetry;
    } else {
      ex->state = Exchange::State::kDone;
      ex->outcome.failed = true;
      ex->outcome.unanswered = unanswered;
      ex->outcome.error = shut_down_.load() ? kLiveUnreachable : text;
      if (!shut_down_.load()) tally_.failures.fetch_add(1);
    }
    ex->cv.notify_one();
  }
  in_flight_.clear();
  unanswered_bytes_ = 0;
  room_cv_.notify_all();
}

std::size_t LiveClient::wait_for_room(const std::vector<Exchange*>& exchanges, std::size_t from) {
  std::unique_lock lock(mu_);
  auto count_fitting = [&] {
    std::size_t n = 0;
    std::size_t bytes = unanswered_bytes_;
    while (from + n < exchanges.size() && in_flight_.size() + n < kLiveMaxInFlight) {
      const std::size_t size = exchanges[from + n]->request.size();
      // A request larger than the byte bound still goes, alone.
      if (in_flight_.size() + n > 0 && bytes + size > kLiveMaxUnansweredBytes) break;
      bytes += size;
      ++n;
    }
    return n;
  };
  std::size_t n = 0;
  room_cv_.wait(lock, [&] { return shut_down_.load() || (n = count_fitting()) > 0; });
  return std::max<std::size_t>(n, 1);  // when shut down, submit fails them one window at a time
}

void LiveClient::submit(const std::vector<Exchange*>& batch, std::shared_ptr<Connection>& opened) {
  auto fail_all = [&](const std::string& text) {
    if (!shut_down_.load()) tally_.failures.fetch_add(batch.size());
    for (Exchange* ex : batch) {
      ex->state = Exchange::State::kDone;
      ex->outcome.failed = true;
      ex->outcome.error = text;
    }
  };
  std::string wire;
  std::shared_ptr<Connection> conn;
  while (!conn) {
    {
      std::lock_guard lock(mu_);
      if (shut_down_.load()) return fail_all(kLiveUnreachable);
      conn = conn_;
    }
    const bool fresh = !conn;
    if (fresh) {
      // A connection that cannot be opened fails at once, whatever the attempt.
      std::string error;
      conn = connect_tcp(error);
      if (!conn) return fail_all(error);
      opened = conn;
    }
    std::lock_guard lock(mu_);
    if (shut_down_.load()) return fail_all(kLiveUnreachable);
    // Only writers, who hold write_mu_ as this call does, set conn_; a reader's break may have
    // ended the kept connection since it was looked at: then look again.
    if (fresh) {
      conn_ = conn;
    } else if (conn_ != conn || (in_flight_.empty() && !in_step(*conn))) {
      if (conn_ == conn) break_locked(Break::kClosed);  // nothing in flight: no one fails
      conn.reset();
      continue;
    }
    for (Exchange* ex : batch) {
      ex->state = Exchange::State::kInFlight;
      ex->reused = conn != opened;
      ex->reply_started = false;
      in_flight_.push_back(ex);
      unanswered_bytes_ += ex->request.size();
      wire += ex->request;
    }
  }
  if (send_all(conn->fd, wire)) return;
  std::lock_guard lock(mu_);
  if (conn_ == conn) break_locked(Break::kSendFailed);
}

std::size_t LiveClient::send_window(const std::vector<Exchange*>& exchanges, std::size_t from,
                                    std::shared_ptr<Connection>& opened) {
  std::vector<Exchange*> window;
  {
    // Room is asked for under write_mu_ so that no other writer takes it first.
    std::lock_guard write_lock(write_mu_);
    const std::size_t count = wait_for_room(exchanges, from);
    window.assign(exchanges.begin() + static_cast<std::ptrdiff_t>(from),
                  exchanges.begin() + static_cast<std::ptrdiff_t>(from + count));
    submit(window, opened);
  }
  for (Exchange* ex : window) wait_for(*ex);
  return window.size();
}

void LiveClient::wait_for(Exchange& ex) {
  std::unique_lock lock(mu_);
  while (ex.state == Exchange::State::kInFlight) {
    if (!reading_ && !in_flight_.empty()) {
      read_once(lock);
      continue;
    }
    ex.cv.wait(lock);
  }
  // Hand the reading role on: the oldest command's owner is the one whose reply comes next.
  if (!reading_ && !in_flight_.empty()) in_flight_.front()->cv.notify_one();
}

void LiveClient::read_once(std::unique_lock<std::mutex>& lock) {
  reading_ = true;
  const std::shared_ptr<Connection> conn = conn_;
  lock.unlock();

  Connection& c = *conn;
  if (c.rx.size() - c.rx_end < kLiveRecvMinRoom) c.rx.resize(std::max(c.rx.size() * 2, c.rx_end + kLiveRecvMinRoom));
  // Never past one byte beyond the largest reply: that byte is all it takes to tell one too large.
  const std::size_t room = std::min(c.rx.size() - c.rx_end, kLiveMaxReply + 1 - std::min(c.rx_end, kLiveMaxReply));
  const IoResult got = recv_some(c.fd, c.rx.data() + c.rx_end, room);

  // Replies are cut out and parsed here, outside the lock; only their hand-over takes it.
  std::vector<LiveOutcome> replies;
  if (got.status == IoStatus::kData) {
    c.rx_end += got.count;
    std::size_t used = 0;
    while (!c.hopeless) {
      const ReplyFramer::Next next = c.framer.next(std::string_view(c.rx.data() + used, c.rx_end - used));
      if (next.kind == ReplyFramer::Kind::kNone) break;
      if (next.kind == ReplyFramer::Kind::kBroken) {
        c.hopeless = true;
        break;
      }
      try {
        replies.push_back(outcome_of(Json::parse(std::string_view(c.rx.data() + used + next.begin, next.end - next.begin))));
      } catch (const std::exception&) {
        c.hopeless = true;  // a closed value that does not parse: no later byte can mend it
        break;
      }
      used += next.end;
      c.framer.consume(next.end);
    }
    if (used > 0) {
      std::memmove(c.rx.data(), c.rx.data() + used, c.rx_end - used);
      c.rx_end -= used;
    }
    if (c.rx_end == 0 && c.rx.size() > kKeptRecvBuffer) c.rx = std::string();
  }

  lock.lock();
  reading_ = false;
  if (conn != conn_) return;  // ended meanwhile: its commands have had their outcome
  if (got.status == IoStatus::kClosed) return break_locked(Break::kClosed);
  if (got.status == IoStatus::kReset) return break_locked(Break::kReset);
  if (got.status != IoStatus::kData) return break_locked(Break::kRecvFailed);
  const bool extra = replies.size() > in_flight_.size();
  if (extra) replies.resize(in_flight_.size());
  for (LiveOutcome& reply : replies) {
    Exchange* ex = in_flight_.front();
    in_flight_.pop_front();
    unanswered_bytes_ -= ex->request.size();
    ex->outcome = std::move(reply);
    ex->state = Exchange::State::kDone;
    ex->cv.notify_one();
  }
  if (!replies.empty()) {
    room_cv_.notify_all();
    tally_.answers.fetch_add(replies.size());
    if (owes_answer_) tally_.answered_after_silence.store(true);
    owes_answer_ = false;
  }
  // An answer nobody asked for: the stream is out of step, and no later command may take it.
  if (extra) return break_locked(Break::kRecvFailed);
  if (!in_flight_.empty() && (c.framer.started() || c.hopeless)) in_flight_.front()->reply_started = true;
  if (c.rx_end > kLiveMaxReply) break_locked(Break::kTooLarge);
}

std::vector<LiveOutcome> LiveClient::cmd_all(const std::vector<LiveRequest>& requests) {
  std::vector<std::unique_ptr<Exchange>> owned;
  std::vector<Exchange*> exchanges;
  owned.reserve(requests.size());
  exchanges.reserve(requests.size());
  for (const LiveRequest& r : requests) {
    owned.push_back(std::make_unique<Exchange>(request_text(r.type, r.params), adds_or_removes(r.type, r.params)));
    exchanges.push_back(owned.back().get());
  }

  std::shared_ptr<Connection> opened;  // the connection this call opened, if any
  for (std::size_t from = 0; from < exchanges.size();) {
    const std::size_t count = send_window(exchanges, from, opened);
    // The one retry, for commands that met a stale connection: in their order, on a fresh one.
    std::vector<Exchange*> again;
    for (std::size_t i = from; i < from + count; ++i) {
      if (exchanges[i]->state != Exchange::State::kRetry) continue;
      exchanges[i]->attempt = 1;
      again.push_back(exchanges[i]);
    }
    for (std::size_t r = 0; r < again.size();) r += send_window(again, r, opened);
    from += count;
  }

  std::vector<LiveOutcome> out;
  out.reserve(owned.size());
  for (auto& ex : owned) {
    if (ex->state != Exchange::State::kDone) {  // a second attempt is never marked for a retry
      ex->outcome.failed = true;
      ex->outcome.error = kLiveCommandFailed;
    }
    out.push_back(std::move(ex->outcome));
  }
  return out;
}

Json LiveClient::cmd(const std::string& type, const Json& params) {
  std::vector<LiveOutcome> out = cmd_all({LiveRequest{type, params}});
  return out.front().take();
}

void LiveClient::send_smooth_udp(const std::string& target, const JsonArray& args) {
  if (udp_fd_ < 0) return;
  std::string datagram = encode_osc(target, args);
  send_datagram(udp_fd_, udp_addr_, datagram);
}

void LiveClient::enqueue_latest(const std::string& key, const std::string& type, Json params) {
  {
    std::lock_guard lock(queue_mu_);
    pending_[key] = {type, std::move(params)};
  }
  queue_cv_.notify_one();
}

void LiveClient::start_worker() {
  if (worker_.joinable()) return;
  worker_ = std::jthread([this](std::stop_token stop) { worker_loop(stop); });
}

void LiveClient::stop_worker() {
  if (!worker_.joinable()) return;
  worker_.request_stop();  // wakes the wait below through its stop callback
  worker_.join();
}

void LiveClient::worker_loop(std::stop_token stop) {
  while (true) {
    std::map<std::string, std::pair<std::string, Json>> batch;
    {
      std::unique_lock lock(queue_mu_);
      queue_cv_.wait(lock, stop, [this] { return !pending_.empty(); });
      if (stop.stop_requested()) return;
      batch.swap(pending_);
    }
    // std::map iterates in ascending byte order of the keys; the batch goes out at once, so that
    // Live applies it in one tick. A failed move is dropped; the control's next move tries again.
    std::vector<LiveRequest> requests;
    requests.reserve(batch.size());
    for (auto& [key, command] : batch) requests.push_back({std::move(command.first), std::move(command.second)});
    cmd_all(requests);
  }
}

}  // namespace corvalink
