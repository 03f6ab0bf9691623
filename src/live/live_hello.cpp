// The bridge's half of the opening, and the texts and proof both halves share.
#include "live/live_hello.h"

#include <string_view>

#include "live/live_client.h"
#include "live/reply_framer.h"
#include "platform/hmac_sha1.h"
#include "platform/secure_random.h"
#include "platform/socket.h"

namespace corvalink {

namespace live_hello {

std::string no_secret_text(const std::string& path) {
  return "Corvalink control script: no secret at " + path +
         "; start corvalink-bridge once as the user who runs Live";
}

std::string wrong_secret_text(const std::string& path) {
  return "Corvalink control script: the bridge's secret does not match " + path +
         "; start corvalink-bridge as the user who runs Live";
}

std::string full_text(std::size_t bridges) {
  return "Corvalink control script: " + std::to_string(bridges) + " bridges already connected; connection closed";
}

}  // namespace live_hello

namespace {

// The script answers "Unknown command: <type>" to what it does not know (an older install).
constexpr std::string_view kUnknownCommand = "Unknown command: ";
constexpr double kMaxPort = 65535;
constexpr std::size_t kOpeningReplyMax = 64 * 1024;  // far above either reply: anything longer is not the script

std::string request(const char* type, Json params) {
  Json req = Json::object();
  req["params"] = std::move(params);
  req["type"] = type;
  return req.dump();
}

// One reply read whole (the script sends nothing unasked during the opening), or why not.
struct Reply {
  Json value;
  std::string error;
};

Reply read_reply(int fd) {
  std::string rx;
  ReplyFramer framer;
  char chunk[4096];
  while (rx.size() <= kOpeningReplyMax) {
    const IoResult got = recv_some(fd, chunk, sizeof chunk);
    if (got.status == IoStatus::kClosed) return {Json(), kLiveClosed};
    if (got.status != IoStatus::kData) return {Json(), kLiveRecvTimeout};
    rx.append(chunk, got.count);
    const ReplyFramer::Next next = framer.next(rx);
    if (next.kind == ReplyFramer::Kind::kBroken) break;
    if (next.kind == ReplyFramer::Kind::kNone) continue;
    try {
      return {Json::parse(std::string_view(rx).substr(next.begin, next.end - next.begin)), {}};
    } catch (const std::exception&) {
      break;
    }
  }
  return {Json(), live_hello::kNotTheScript};
}

// The result of one opening step, or the text that ends the opening.
Reply step(int fd, const std::string& text) {
  if (!send_all(fd, text)) return {Json(), kLiveSendFailed};
  Reply reply = read_reply(fd);
  if (!reply.error.empty()) return reply;
  if (!reply.value.is_object()) return {Json(), live_hello::kNotTheScript};
  const Json& status = reply.value.at("status");
  if (status.is_string() && status.as_string() == "error") {
    std::string message = reply.value.at("message").as_string_or(kLiveErrorDefault);
    if (message.rfind(kUnknownCommand, 0) == 0) message = live_hello::kScriptOutdated;
    return {Json(), std::move(message)};
  }
  return {reply.value.at("result"), {}};
}

}  // namespace

std::string live_proof(std::string_view secret, std::string_view challenge) {
  return hmac_sha1_hex(secret, std::string(live_hello::kProofContext) + std::string(challenge));
}

std::string live_challenge() { return secure_random_hex(live_hello::kChallengeBytes); }

std::string hello_request() {
  return request(live_hello::kHello,
                 JsonObject{{live_hello::kClientKey, live_hello::kClientName}, {live_hello::kProtocolKey, live_hello::kProtocol}});
}

std::string prove_request(std::string_view proof) {
  return request(live_hello::kProve, JsonObject{{live_hello::kProofKey, std::string(proof)}});
}

HelloOutcome introduce_bridge(int fd, std::string_view secret) {
  HelloOutcome out;
  Reply hello = step(fd, hello_request());
  if (!hello.error.empty()) {
    out.error = std::move(hello.error);
    return out;
  }
  const Json& challenge = hello.value.at(live_hello::kChallengeKey);
  if (!challenge.is_string() || challenge.as_string().empty()) {
    out.error = live_hello::kNotTheScript;
    return out;
  }
  Reply proved = step(fd, prove_request(live_proof(secret, challenge.as_string())));
  if (!proved.error.empty()) {
    out.error = std::move(proved.error);
    return out;
  }
  const double port = proved.value.at(live_hello::kPushPortKey).as_number();
  out.push_port = port >= 1 && port <= kMaxPort ? static_cast<int>(port) : 0;
  out.ok = true;
  return out;
}

}  // namespace corvalink
