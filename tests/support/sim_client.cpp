// Simulator test helpers: reply reading by parse-until-complete, process start-up, OSC bytes.
#include "support/sim_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <stdexcept>

#include <gtest/gtest.h>

#include "live/live_hello.h"
#include "support/live_secret.h"
#include "support/script_live.h"


namespace testsupport {

SimConnection::SimConnection(int port, bool prove_it) : socket_(port) {
  if (!prove_it) return;
  std::string error;
  if (!prove(kTestLiveSecret, &error)) ADD_FAILURE() << "the opening failed: " << error;
}

std::optional<int> SimConnection::prove(const std::string& secret, std::string* error) {
  auto failed = [&](const std::optional<Json>& reply) -> std::optional<int> {
    if (error && reply) *error = reply->at("message").as_string_or(reply->dump());
    return std::nullopt;
  };
  if (!send_raw(hello_request())) return std::nullopt;
  std::optional<Json> hello = read_reply();
  if (!hello || hello->at("status").as_string_or("") != "success") return failed(hello);
  const std::string challenge = hello->at("result").at(live_hello::kChallengeKey).as_string_or("");
  if (!send_raw(prove_request(live_proof(secret, challenge)))) return std::nullopt;
  std::optional<Json> proved = read_reply();
  if (!proved || proved->at("status").as_string_or("") != "success") return failed(proved);
  return static_cast<int>(proved->at("result").at(live_hello::kPushPortKey).as_number());
}

std::optional<Json> SimConnection::read_reply(std::chrono::milliseconds timeout, std::string* raw) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char chunk[65536];
  while (true) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      const std::string line = pending_.substr(0, end + 1);
      pending_.erase(0, end + 1);
      if (raw) raw->append(line);
      if (line.find_first_not_of(" \t\r\n") == std::string::npos) continue;
      try {
        return Json::parse(line);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "a reply that is not JSON (" << e.what() << "): " << line.substr(0, 200);
        return std::nullopt;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{socket_.fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(socket_.fd(), chunk, sizeof chunk, 0);
    if (n <= 0) break;
    pending_.append(chunk, static_cast<std::size_t>(n));
  }
  if (raw) raw->append(pending_);  // what came of a reply that never ended
  return std::nullopt;
}

std::optional<Json> SimConnection::request(const std::string& type, const Json& params) {
  const Json req = JsonObject{{"params", params}, {"type", type}};
  if (!send_raw(req.dump())) return std::nullopt;
  return read_reply();
}

Json SimConnection::result(const std::string& type, const Json& params) {
  auto reply = request(type, params);
  if (!reply) {
    ADD_FAILURE() << type << ": no reply";
    return Json();
  }
  EXPECT_EQ(reply->at("status").as_string(), "success") << type << ": " << reply->dump();
  return reply->at("result");
}

std::pair<int, int> sim_ports_from_ready_line(const std::string& line) {
  static const std::regex re(R"(ready on 127\.0\.0\.1:(\d+) \(udp (\d+),)");
  std::smatch m;
  if (!std::regex_search(line, m, re)) return {0, 0};
  return {std::stoi(m[1]), std::stoi(m[2])};
}

namespace {

// The simulator built for Windows (its .exe), run under Wine in place of the one built here.
constexpr const char* kWindowsSimSwitch = "CORVALINK_TEST_SIM_EXE";
constexpr const char* kWine = "/usr/bin/wine";

}  // namespace

SimProcess::SimProcess(std::vector<std::string> args) {
  write_live_secret(home_.path());
  if (live_is_script()) {
    script_ = std::make_unique<ScriptLive>(args, home_.path());
    ready_line_ = script_->ready_line();
    tcp_port_ = script_->tcp_port();
    udp_port_ = script_->udp_port();
    return;
  }
  ProcessOptions o;
  o.path = bin_path("corvalink-live-sim");
  o.args = {"--port", "0", "--udp-port", "0"};
  // Pushes go to 9879 by default, where a bridge of this machine may listen: only a test that
  // names its own port gets them.
  if (std::find(args.begin(), args.end(), "--push-port") == args.end()) o.args.push_back("--no-push");
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.env["HOME"] = home_.path();
  if (const char* exe = std::getenv(kWindowsSimSwitch); exe && *exe) {
    o.args.insert(o.args.begin(), exe);
    o.path = kWine;
    o.env["WINEDEBUG"] = "-all";  // Wine's own notes would drown the simulator's output
    if (const char* v = std::getenv("WINEPREFIX")) o.env["WINEPREFIX"] = v;
    o.env["WINEHOME"] = home_.path();  // Wine's programs get no HOME; this one reaches them as HOME
  }
  proc_ = std::make_unique<Process>(o);
  auto line = proc_->wait_for_stdout("[corvalink-live-sim] ready on");
  if (!line) throw std::runtime_error("corvalink-live-sim did not get ready: " + proc_->stderr_text());
  ready_line_ = *line;
  std::tie(tcp_port_, udp_port_) = sim_ports_from_ready_line(ready_line_);
}

SimProcess::~SimProcess() {
  if (script_) return;  // stops itself
  if (!proc_->running()) return;
  proc_->signal(SIGTERM);
  proc_->wait_exit();
}

Process& SimProcess::process() { return script_ ? script_->process() : *proc_; }

Json SimProcess::result(const std::string& type, const Json& params) {
  SimConnection c(tcp_port_);
  return c.result(type, params);
}

std::string sim_osc_bytes(const std::string& address, const std::vector<SimOscArg>& args) {
  auto padded = [](std::string s) {
    s.push_back('\0');
    while (s.size() % 4) s.push_back('\0');
    return s;
  };
  std::string tags = ",";
  for (const auto& a : args) tags.push_back(a.tag);
  std::string out = padded(address) + padded(tags);
  for (const auto& a : args) {
    std::uint32_t bits = 0;
    if (a.tag == 'i') {
      bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(a.value));
    } else {
      const float f = static_cast<float>(a.value);
      std::memcpy(&bits, &f, sizeof bits);
    }
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
  }
  return out;
}

bool sim_send_udp(int port, const std::string& bytes) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(fd);
  return n == static_cast<ssize_t>(bytes.size());
}

}  // namespace testsupport
