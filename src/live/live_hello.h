// The opening of every command connection: before any command, the bridge proves to Live's
// control script that it holds the secret they share (a challenge answered with an HMAC, so the
// secret never travels), and learns the port the script pushes its state from. Names the
// exchange once for the bridge and for the simulator, which checks it as the script does.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "json/json.h"

namespace corvalink {

namespace live_hello {

inline constexpr int kProtocol = 1;
// The first two requests of a connection and their members.
inline constexpr const char* kHello = "hello";        // {"client":kClientName,"protocol":kProtocol}
inline constexpr const char* kProve = "prove";        // {"proof":<hex>}
inline constexpr const char* kClientKey = "client";
inline constexpr const char* kClientName = "corvalink-bridge";
inline constexpr const char* kProtocolKey = "protocol";
inline constexpr const char* kChallengeKey = "challenge";  // in hello's result: 32 hex digits
inline constexpr const char* kProofKey = "proof";
inline constexpr const char* kPushPortKey = "push_port";   // in prove's result: the script's UDP source port
// What the HMAC signs: this, then the challenge; the key is the secret's hex text.
inline constexpr const char* kProofContext = "corvalink-live:";
inline constexpr std::size_t kChallengeBytes = 16;

// The peer's limits (the control script's, which the simulator keeps too). A connection must be
// proven this soon after its accept, or it is closed: the bridge needs two of Live's ticks.
inline constexpr std::chrono::seconds kProveWithin{5};
// Unproven connections held at once; a newer one drops the oldest, so that a local process
// holding idle connections can never keep the bridge out.
inline constexpr std::size_t kMaxUnproven = 8;
// A proven connection that receives nothing this long is closed; the bridge opens a new one.
inline constexpr std::chrono::seconds kProvenIdle{60};

// The peer's refusals, each followed by the close of the connection.
inline constexpr const char* kNotShown =
    "Corvalink control script: this client did not show the bridge's secret; connection closed";
std::string no_secret_text(const std::string& path);
std::string wrong_secret_text(const std::string& path);
std::string full_text(std::size_t bridges);

// What the bridge says when the peer is a control script from before this opening.
inline constexpr const char* kScriptOutdated =
    "The Corvalink control script in Live is from an older install: install it again "
    "(live-script/install.py) and restart Live";
inline constexpr const char* kNotTheScript =
    "The program on Live's control-script port did not answer as the Corvalink control script";

}  // namespace live_hello

// The proof for `challenge`: HMAC-SHA1 under the secret's text, as lowercase hex.
std::string live_proof(std::string_view secret, std::string_view challenge);
// A fresh challenge: kChallengeBytes from the system's secure source, as lowercase hex.
std::string live_challenge();

// The two requests, in the wire form of every command.
std::string hello_request();
std::string prove_request(std::string_view proof);

struct HelloOutcome {
  bool ok = false;
  std::string error;  // why not, for the command that needed the connection
  int push_port = 0;  // the script's push source port; 0 when it pushes nothing
};
// Runs the opening on a freshly connected socket (blocking, within the socket's time-outs).
HelloOutcome introduce_bridge(int fd, std::string_view secret);

}  // namespace corvalink
