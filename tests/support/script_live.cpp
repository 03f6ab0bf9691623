// The control script behind a command-recording relay, standing in for the simulator in tests.
#include "support/script_live.h"

#include "live/live_hello.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "sim/server/request_framer.h"
#include "support/sim_client.h"

namespace testsupport {

namespace {

constexpr const char* kSwitch = "CORVALINK_TEST_LIVE";
constexpr const char* kScriptReady = "[corvalink-live-script] ready on";
constexpr std::size_t kMaxRequest = 64 * 1024 * 1024;  // far beyond any request a test sends

// tests/support/ -> the repository's scripts/.
std::string standin_script() {
  return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "scripts" /
          "live-script-standin.sh")
      .string();
}

int connect_loopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The script ends every reply with a newline; false when the connection ends first.
bool read_line(int fd, std::string& pending, std::string& line) {
  char chunk[65536];
  std::size_t end;
  while ((end = pending.find('\n')) == std::string::npos) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    pending.append(chunk, static_cast<std::size_t>(n));
  }
  line = pending.substr(0, end + 1);
  pending.erase(0, end + 1);
  return true;
}

std::string reply_text(const Json& reply) { return reply.dump() + "\n"; }

}  // namespace

bool live_is_script() {
  const char* v = std::getenv(kSwitch);
  return v != nullptr && std::string(v) == "script";
}

ScriptLive::ScriptLive(const std::vector<std::string>& args, const std::string& home) {
  ProcessOptions o;
  o.path = "/bin/bash";
  o.env["HOME"] = home;
  o.args = {standin_script(), "--port", "0", "--udp-port", "0"};
  // As the simulator in tests: no pushes unless the test names where they go.
  if (std::find(args.begin(), args.end(), "--push-port") == args.end()) o.args.push_back("--no-push");
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] != "--set" && args[i] != "--push-port") || i + 1 == args.size()) {
      throw std::runtime_error("the control script's stand-in has no simulator option " + args[i]);
    }
    o.args.insert(o.args.end(), {args[i], args[i + 1]});
    ++i;
  }
  proc_ = std::make_unique<Process>(o);
  auto line = proc_->wait_for_stdout(kScriptReady, 60s);
  if (!line) throw std::runtime_error("the control script did not get ready: " + proc_->stderr_text());
  ready_line_ = *line;
  std::tie(script_port_, udp_port_) = sim_ports_from_ready_line(ready_line_);

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      ::listen(listen_fd_, 64) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&at), &len) != 0) {
    throw std::runtime_error("the command recorder cannot listen on loopback");
  }
  listen_port_ = ntohs(at.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptLive::~ScriptLive() {
  running_ = false;
  if (proc_->running()) {
    proc_->signal(SIGTERM);
    proc_->wait_exit();
  }
  ::shutdown(listen_fd_, SHUT_RDWR);
  acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> sessions;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);  // wakes each session's blocked read
    sessions.swap(sessions_);
  }
  for (auto& t : sessions) t.join();
}

void ScriptLive::accept_loop() {
  while (running_) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(mu_);
    if (!running_) {
      ::close(fd);
      return;
    }
    sessions_.emplace_back([this, fd] { serve(fd); });
  }
}

// One client connection with its own connection to the script. Requests carry no delimiter and
// may come several at once (the bridge pipelines them): each is cut out as the script would and
// passed on as soon as it is complete, while a second thread passes the replies back. A test
// command is answered here, once the replies to every request before it have gone back.
void ScriptLive::serve(int client_fd) {
  const int script_fd = connect_loopback(script_port_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    open_fds_.push_back(client_fd);
    if (script_fd >= 0) open_fds_.push_back(script_fd);
  }
  std::mutex order_mu;
  std::condition_variable answered;
  long outstanding = 0;  // requests passed on whose reply has not gone back
  bool script_gone = false;
  std::thread replies;
  if (script_fd >= 0) {
    replies = std::thread([&] {
      std::string pending, line;
      while (read_line(script_fd, pending, line) && send_all(client_fd, line)) {
        std::lock_guard<std::mutex> lock(order_mu);
        --outstanding;
        answered.notify_all();
      }
      std::lock_guard<std::mutex> lock(order_mu);
      script_gone = true;
      answered.notify_all();
    });
  }
  corvalink::sim::RequestFramer framer;
  char chunk[65536];
  bool open = running_ && script_fd >= 0;
  while (open) {
    const ssize_t n = ::recv(client_fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    framer.append(chunk, static_cast<std::size_t>(n));
    for (auto piece = framer.next(); open && piece.kind != corvalink::sim::RequestFramer::Kind::kNone;
         piece = framer.next()) {
      Json parsed;
      try {
        parsed = Json::parse(piece.text);
      } catch (const std::exception&) {
      }
      const std::string type = parsed.is_object() ? parsed.at("type").as_string_or("") : "";
      if (type.rfind("sim_", 0) == 0) {
        std::unique_lock<std::mutex> lock(order_mu);
        answered.wait(lock, [&] { return outstanding <= 0 || script_gone; });
        lock.unlock();
        const Json params = parsed.at("params").is_object() ? parsed.at("params") : Json::object();
        open = send_all(client_fd, reply_text(control_reply(type, params)));
        continue;
      }
      // The opening passes through unlogged: the log holds what the bridge asked of Live.
      const bool opening = type == live_hello::kHello || type == live_hello::kProve;
      if (piece.kind == corvalink::sim::RequestFramer::Kind::kRequest && !opening) {
        const Json params = parsed.is_object() && parsed.at("params").is_object() ? parsed.at("params") : Json::object();
        std::lock_guard<std::mutex> lock(mu_);
        log_.push_back(JsonObject{{"params", params}, {"type", type}});
      }
      {
        std::lock_guard<std::mutex> lock(order_mu);
        ++outstanding;
      }
      open = send_all(script_fd, piece.text);
    }
    if (framer.buffered() > kMaxRequest) break;
  }
  if (script_fd >= 0) ::shutdown(script_fd, SHUT_RDWR);  // ends the reply thread
  if (replies.joinable()) replies.join();
  std::lock_guard<std::mutex> lock(mu_);
  std::erase(open_fds_, client_fd);
  std::erase(open_fds_, script_fd);
  ::close(client_fd);
  if (script_fd >= 0) ::close(script_fd);
}

Json ScriptLive::control_reply(const std::string& type, const Json& params) {
  std::lock_guard<std::mutex> lock(mu_);
  if (type == "sim_log") {
    Json log = log_;
    if (params.at("clear").as_bool()) log_ = Json::array();
    return JsonObject{{"result", log}, {"status", "success"}};
  }
  if (type == "sim_reset_log") {
    log_ = Json::array();
    return JsonObject{{"result", JsonObject{{"cleared", true}}}, {"status", "success"}};
  }
  return JsonObject{{"message", "The control script has no " + type}, {"status", "error"}};
}

}  // namespace testsupport
