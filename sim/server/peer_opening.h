// The simulator's side of a command connection's opening, checked as Live's control script checks
// it: no command is carried out before the peer has proved it holds the bridge's secret; a peer
// that does not open as the bridge is answered once and closed.
#pragma once

#include <string>

#include "json/json.h"
#include "sim/server/request_framer.h"

namespace corvalink::sim {

class PeerOpening {
 public:
  enum class State { kHello, kProve, kProven, kRefused };

  // `secret_path` is read at every hello; `push_port` is the UDP port pushes leave from (0: none).
  PeerOpening(std::string secret_path, int push_port) : secret_path_(std::move(secret_path)), push_port_(push_port) {}

  // Whether the first bytes of a connection may begin a request: anything else (an HTTP request
  // line, garbage) closes the connection unanswered.
  static bool opens_request(char first_byte) { return first_byte == '{'; }

  // The reply to one request before the proof; state() tells what follows.
  Json answer(const RequestFramer::Piece& piece);
  State state() const { return state_; }
  bool proven() const { return state_ == State::kProven; }

 private:
  Json refuse(const std::string& message);

  const std::string secret_path_;
  const int push_port_;
  State state_ = State::kHello;
  std::string secret_;     // as read at the hello
  std::string challenge_;  // sent with the hello's reply
};

// Where the bridge keeps the secret, found by the bridge's own rule; with no home, the path as a
// reader would look for it and why it cannot.
std::string live_secret_path_from_environment();

}  // namespace corvalink::sim
