// A raw HTTP/1.1 client on loopback for tests: exact bytes out, whole answer back.
#pragma once

#include <chrono>
#include <map>
#include <string>


namespace testsupport {

using namespace std::chrono_literals;

// A connected TCP socket, closed at destruction.
class Socket {
 public:
  // `source`, when given, is the local address to connect from (one of a LanNamespace's).
  explicit Socket(int port, const std::string& host = "127.0.0.1", const std::string& source = "");
  ~Socket();
  Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool send(const std::string& bytes);
  // Everything until the peer closes or the time-out passes.
  std::string read_all(std::chrono::milliseconds timeout = 10s);
  // True when the peer closed (or reset) without sending a byte within the time-out.
  bool closed_without_answer(std::chrono::milliseconds timeout = 10s);
  void close();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

struct HttpResponse {
  int status = 0;  // 0 when no status line arrived
  std::string reason;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string raw;
  bool has_header(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

HttpResponse parse_response(const std::string& raw);

// Sends `raw` as it stands and reads the answer until the server closes.
HttpResponse http_raw(int port, const std::string& raw, std::chrono::milliseconds timeout = 10s,
                      const std::string& host = "127.0.0.1");

// A well-formed request; a Content-Length header is added when `body` is non-empty.
HttpResponse http_request(int port, const std::string& method, const std::string& target,
                          const std::map<std::string, std::string>& headers = {},
                          const std::string& body = "", const std::string& host = "127.0.0.1");

}  // namespace testsupport
