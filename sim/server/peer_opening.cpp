// The hello and the proof, one request each, as the control script answers them.
#include "sim/server/peer_opening.h"

#include "config/home_dir.h"
#include "config/live_secret.h"
#include "live/live_hello.h"
#include "platform/constant_time.h"
#include "platform/whole_file.h"
#include "sim/commands/simulator.h"

namespace corvalink::sim {

namespace {

// The secret's line as stored, or empty when there is none of the stored form.
std::string read_secret(const std::string& path) {
  if (path.empty()) return "";
  const std::optional<WholeFile> file = read_whole_file(path);
  if (!file) return "";
  std::string line = file->bytes.substr(0, file->bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return is_live_secret(line) ? line : "";
}

// The request's type and params, or nothing usable.
bool parse_request(const RequestFramer::Piece& piece, std::string& type, Json& params) {
  if (piece.kind != RequestFramer::Kind::kRequest) return false;
  try {
    Json request = Json::parse(piece.text);
    if (!request.is_object() || !request.at("type").is_string()) return false;
    type = request.at("type").as_string();
    params = request.at("params");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

Json PeerOpening::refuse(const std::string& message) {
  state_ = State::kRefused;
  return error_reply(message);
}

Json PeerOpening::answer(const RequestFramer::Piece& piece) {
  std::string type;
  Json params;
  if (!parse_request(piece, type, params)) return refuse(live_hello::kNotShown);
  if (state_ == State::kHello) {
    if (type != live_hello::kHello) return refuse(live_hello::kNotShown);
    secret_ = read_secret(secret_path_);
    if (secret_.empty()) return refuse(live_hello::no_secret_text(secret_path_));
    challenge_ = live_challenge();
    state_ = State::kProve;
    return success_reply(JsonObject{{live_hello::kChallengeKey, challenge_},
                                    {live_hello::kProtocolKey, live_hello::kProtocol}});
  }
  if (state_ != State::kProve || type != live_hello::kProve) return refuse(live_hello::kNotShown);
  const Json& proof = params.at(live_hello::kProofKey);
  if (!proof.is_string() || !constant_time_equal(proof.as_string(), live_proof(secret_, challenge_))) {
    return refuse(live_hello::wrong_secret_text(secret_path_));
  }
  state_ = State::kProven;
  return success_reply(JsonObject{{live_hello::kPushPortKey, push_port_}});
}

std::string live_secret_path_from_environment() {
  const std::optional<std::string> folder = corvalink_home_dir();
  if (!folder) return std::string("~/") + kHomeFolderName + "/" + kLiveSecretFileName + " (" + kNoHomeText + ")";
  return *folder + "/" + kLiveSecretFileName;
}

}  // namespace corvalink::sim
