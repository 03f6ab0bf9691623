// Fuzzes the control routes with any body a phone could send, in front of a fake Live that
// records every command and answers each with an empty success: no route may crash, and no
// command may carry a tempo, a position, a length or a bar count outside what Live accepts.
// Input: the first byte picks the route, the rest is the body's JSON text.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "api/routes.h"
#include "json/json.h"
#include "live/live_protocol.h"
#include "live/live_ranges.h"
#include "live/reply_framer.h"
#include "support/test_services.h"

using namespace corvalink;

namespace {

// The POST routes that turn a body into Live commands. The remote and the save shortcuts type
// into Live through osascript, a child process per input: left out.
constexpr std::string_view kPaths[] = {
    "/api/transport", "/api/scene", "/api/track",      "/api/device",     "/api/param",   "/api/drum_pad",
    "/api/browser",   "/api/clip",  "/api/automation", "/api/arrangement", "/api/cleanup", "/api/learn",
    "/api/jam",       "/api/journal",
};
constexpr std::string_view kShortcutActions[] = {"save", "save_as", "new_set"};
constexpr std::string_view kEmptySuccess = R"({"status":"success","result":{}})";

// A value a command carries, and the range Live's control script accepts for it.
struct Bound {
  std::string_view command;
  std::string_view key;
  double lo;
  double hi;
};
constexpr double kAnyLength = std::numeric_limits<double>::lowest();  // lengths of 0 or less are Live's to refuse
constexpr Bound kBounds[] = {
    {live_cmd::kSetTempo, live_key::kTempo, 20.0, 999.0},
    {live_cmd::kSetSongTime, live_key::kTime, 0.0, kLiveMaxSongBeats},
    {live_cmd::kSetLoop, live_key::kStart, 0.0, kLiveMaxSongBeats},
    {live_cmd::kSetLoop, live_key::kLength, kAnyLength, kLiveMaxSongBeats},
    {live_cmd::kJumpToCue, live_key::kTime, 0.0, kLiveMaxSongBeats},
    {live_cmd::kCopySceneToArrangement, live_key::kBars, 1.0, kLiveMaxCopyBars},
    {live_cmd::kCopySceneToArrangement, live_key::kStartTime, 0.0, kLiveMaxSongBeats},
    {live_cmd::kCreateClip, live_key::kLength, kAnyLength, kLiveMaxSongBeats},
    {live_cmd::kCreateArrangementClip, live_key::kLength, kAnyLength, kLiveMaxSongBeats},
    {live_cmd::kResizeArrangementClip, live_key::kLength, kAnyLength, kLiveMaxSongBeats},
};

// Live on a loopback port: one connection at a time, every request framed, kept and answered.
class RecordingLive {
 public:
  RecordingLive() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      __builtin_trap();
    }
    port_ = ntohs(a.sin_port);
    std::thread([this] { serve(); }).detach();  // lives as long as the fuzzing process
  }

  int port() const { return port_; }

  std::vector<Json> take() {
    std::lock_guard lock(mu_);
    return std::exchange(commands_, {});
  }

 private:
  void serve() {
    for (;;) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      answer(c);
      ::close(c);
    }
  }

  void answer(int c) {
    std::string buf;
    ReplyFramer framer;
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::recv(c, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buf.append(chunk, static_cast<std::size_t>(n));
      for (ReplyFramer::Next next = framer.next(buf); next.kind != ReplyFramer::Kind::kNone; next = framer.next(buf)) {
        if (next.kind == ReplyFramer::Kind::kBroken) __builtin_trap();  // the bridge wrote a broken request
        Json request = Json::parse(std::string_view(buf).substr(next.begin, next.end - next.begin));
        framer.consume(next.end);
        buf.erase(0, next.end);
        {
          std::lock_guard lock(mu_);
          commands_.push_back(std::move(request));
        }
        if (::send(c, kEmptySuccess.data(), kEmptySuccess.size(), MSG_NOSIGNAL) < 0) return;
      }
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::vector<Json> commands_;
};

// The App's services with the Live link on the recording Live, built once.
struct Rig {
  RecordingLive recorder;
  testsupport::TestServices s{recorder.port()};
  Router router = make_router(s.services, s.policy);
};

void check(const Json& command) {
  const std::string type = command.at("type").as_string_or("");
  const Json& params = command.at("params");
  for (const Bound& b : kBounds) {
    if (type != b.command || !params.is_object() || !params.get_object().count(b.key)) continue;
    const Json& v = params.at(b.key);
    // A member that is no number at all goes to Live as the client wrote it, for Live to refuse.
    if (!v.is_int() && !v.is_number()) continue;
    const double d = v.as_number();
    if (!std::isfinite(d) || d < b.lo || d > b.hi) __builtin_trap();
  }
}

bool is_shortcut(const Json& body) {
  const std::string action = body.at("action").as_string_or("");
  for (std::string_view a : kShortcutActions) {
    if (action == a) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig* rig = new Rig;  // never torn down: its Live thread runs for the whole process
  if (size == 0) return 0;
  const std::string_view path = kPaths[data[0] % std::size(kPaths)];
  Json body;
  try {
    body = Json::parse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  } catch (const std::exception&) {
    return 0;  // the pipeline answers 400 before any route
  }
  if (!body.is_object() || is_shortcut(body)) return 0;

  Request req;
  req.method = "POST";
  req.path = std::string(path);
  req.body = std::move(body);
  req.loopback = true;  // the Mac: no jam gate in the way
  const PostHandler* handler = find_route(rig->router.post, path);
  if (!handler) __builtin_trap();
  try {
    (*handler)(req);
  } catch (const std::exception&) {
    // Live's refusals and unreadable answers are answered 500 by the pipeline.
  }
  for (const Json& command : rig->recorder.take()) check(command);
  return 0;
}
