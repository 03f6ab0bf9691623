// Raw HTTP over loopback sockets.
#include "support/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/socket.h"

using namespace corvalink;

namespace testsupport {

// Opens a blocking IPv4 TCP connection, writes bytes and collects the answer until the peer
// closes, an error occurs or the deadline passes. http_request builds the request text for
// http_raw, which uses one Socket for a single exchange and gives what read_all gathered to
// parse_response. Content-Length in an answer is not consulted, so a server that keeps the
// connection open makes the call last the whole time-out.
Socket::Socket(int port, const std::string& host, const std::string& source) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    // The port in `from` stays 0, so the kernel picks one. A constructor that throws never reaches
    // the destructor, so the descriptor is closed by hand on failure.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd_);
      fd_ = -1;
      throw std::runtime_error("cannot connect from " + source);
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("connect to port " + std::to_string(port) + " failed");
  }
  // Tests send many small messages; Nagle's algorithm would hold each behind the last one's ACK.
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

Socket::~Socket() { close(); }

void Socket::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close, such as the destructor's, a no-op; the number may belong to another
  // descriptor by then.
  fd_ = -1;
}

bool Socket::send(const std::string& bytes) { return send_all(fd_, bytes); }

std::string Socket::read_all(std::chrono::milliseconds timeout) {
  std::string out;
  // Fixed once for the whole read, so a peer that trickles bytes cannot extend it.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[16384];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Also keeps a negative value from poll, which would wait without limit.
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

bool Socket::closed_without_answer(std::chrono::milliseconds timeout) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char c;
  ssize_t n = ::recv(fd_, &c, 1, 0);
  // An answer byte gives n == 1 and so false; that byte is consumed.
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

HttpResponse parse_response(const std::string& raw) {
  HttpResponse r;
  r.raw = raw;
  std::size_t head_end = raw.find("\r\n\r\n");
  // Without the blank line, only `raw` is filled and status stays 0.
  if (head_end == std::string::npos) return r;
  std::string head = raw.substr(0, head_end);
  r.body = raw.substr(head_end + 4);
  std::size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  // "HTTP/1.1 200 OK"
  std::size_t sp1 = status_line.find(' ');
  std::size_t sp2 = status_line.find(' ', sp1 + 1);
  if (sp1 == std::string::npos) return r;
  // For "HTTP/1.1 200 OK", sp1 is 8 and sp2 is 12, so three characters from 9 give 200. With no
  // reason phrase, sp2 is npos and substr stops at the end.
  r.status = std::atoi(status_line.substr(sp1 + 1, sp2 - sp1 - 1).c_str());
  r.reason = sp2 == std::string::npos ? "" : status_line.substr(sp2 + 1);
  std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    // The last header has no CRLF, since `head` was cut before it.
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      // A repeated header keeps its last value.
      r.headers[name] = line.substr(v);
    }
    pos = end + 2;
  }
  return r;
}

HttpResponse http_raw(int port, const std::string& raw, std::chrono::milliseconds timeout,
                      const std::string& host) {
  Socket s(port, host);
  s.send(raw);
  return parse_response(s.read_all(timeout));
}

HttpResponse http_request(int port, const std::string& method, const std::string& target,
                          const std::map<std::string, std::string>& headers, const std::string& body,
                          const std::string& host) {
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  // Map order: headers go out sorted by name, after Host.
  for (const auto& [k, v] : headers) req += k + ": " + v + "\r\n";
  if (!body.empty()) req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += "\r\n" + body;
  return http_raw(port, req, 10s, host);
}

}  // namespace testsupport
