// The control script behind a command-recording relay, standing in for the simulator in tests.
#include "support/script_live.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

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

ScriptLive::ScriptLive(const std::vector<std::string>& args) {
  ProcessOptions o;
  o.path = "/bin/bash";
  o.args = {standin_script(), "--port", "0", "--udp-port", "0"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--set" || i + 1 == args.size()) {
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

// One client connection with its own connection to the script. Requests carry no delimiter:
// one is complete once the bytes so far parse as JSON (clients send one and wait for its reply).
void ScriptLive::serve(int client_fd) {
  const int script_fd = connect_loopback(script_port_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    open_fds_.push_back(client_fd);
    if (script_fd >= 0) open_fds_.push_back(script_fd);
  }
  std::string request, pending_reply, reply;
  char chunk[65536];
  while (running_ && script_fd >= 0) {
    const ssize_t n = ::recv(client_fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    request.append(chunk, static_cast<std::size_t>(n));
    Json parsed;
    try {
      parsed = Json::parse(request);
    } catch (const std::exception&) {
      if (request.size() > kMaxRequest) break;
      continue;  // incomplete so far
    }
    const std::string type = parsed.is_object() ? parsed.at("type").as_string_or("") : "";
    const Json params = parsed.is_object() && parsed.at("params").is_object() ? parsed.at("params") : Json::object();
    if (type.rfind("sim_", 0) == 0) {
      if (!send_all(client_fd, reply_text(control_reply(type, params)))) break;
    } else {
      {
        std::lock_guard<std::mutex> lock(mu_);
        log_.push_back(JsonObject{{"params", params}, {"type", type}});
      }
      if (!send_all(script_fd, request) || !read_line(script_fd, pending_reply, reply)) break;
      if (!send_all(client_fd, reply)) break;
    }
    request.clear();
  }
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
