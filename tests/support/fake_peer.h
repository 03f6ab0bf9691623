// Scripted stand-ins for Live's side of the link: a TCP peer that runs a test's script on each
// connection it accepts, and a UDP receiver for datagrams. Loopback only.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>


namespace testsupport {

using namespace std::chrono_literals;

class FakePeer;

// One accepted connection, as the script sees it.
class PeerConnection {
 public:
  PeerConnection(int fd, FakePeer* owner) : fd_(fd), owner_(owner) {}
  // Reads until the bytes form one complete JSON object; nullopt when the bridge closes first.
  std::optional<std::string> read_request(std::chrono::milliseconds timeout = 10s);
  // Answers the bridge's hello and checks its proof; false (the connection closed) when the peer
  // did not prove it holds kTestLiveSecret.
  bool answer_opening(int push_port);
  bool send(const std::string& bytes);
  void close();
  int fd() const { return fd_; }

 private:
  int fd_;
  FakePeer* owner_;
  std::optional<std::string> take_request(std::chrono::milliseconds timeout);

  std::string pending_;
};

class FakePeer {
 public:
  using Script = std::function<void(PeerConnection&, int connection_index)>;
  // What the peer does with a connection's opening before the test's script runs.
  enum class Opening {
    kProve,  // answers the hello and checks the proof against kTestLiveSecret, as the script does
    kNone,   // leaves the opening to the test's script (a script from an older install, say)
  };

  // Listens on 127.0.0.1 (port chosen by the system) and runs `script` for each connection,
  // one connection at a time, on its own thread. The opening's requests are not recorded.
  explicit FakePeer(Script script, Opening opening = Opening::kProve, int push_port = 0);
  ~FakePeer();
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  int port() const { return port_; }
  int connections() const { return connections_.load(); }
  // Every request read by read_request, in order, across connections.
  std::vector<std::string> requests();

 private:
  friend class PeerConnection;
  void record(const std::string& request);


  void serve();

  Script script_;
  Opening opening_;
  int push_port_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// Answers every request with {"status":"success","result":<result>}.
FakePeer::Script answer_all(const std::string& result_json);

class UdpReceiver {
 public:
  UdpReceiver();  // bound to 127.0.0.1, port chosen by the system
  ~UdpReceiver();
  UdpReceiver(const UdpReceiver&) = delete;
  UdpReceiver& operator=(const UdpReceiver&) = delete;
  int port() const { return port_; }
  std::optional<std::string> receive(std::chrono::milliseconds timeout = 5s);

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace testsupport
