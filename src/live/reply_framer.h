// Cuts the control script's replies out of the command connection's byte stream. Replies carry
// no length and no required delimiter, and several may arrive back to back (requests are
// pipelined): a reply ends where its value closes. Each byte is scanned once however the
// stream is split across receives; the caller parses each reply it is given.
#pragma once

#include <cstddef>
#include <string_view>

#include "json/close_scanner.h"

namespace corvalink {

class ReplyFramer {
 public:
  enum class Kind {
    kNone,    // no whole reply yet: receive more
    kReply,   // buffer[begin, end) is one reply's text, still to be parsed
    kBroken,  // the stream can never frame another reply (bytes that cannot follow a value)
  };
  struct Next {
    Kind kind = Kind::kNone;
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  // The next reply in `buffer`, which holds every byte not yet consumed (and, between calls,
  // only grows at its end). Scanning resumes where the last call stopped.
  Next next(std::string_view buffer);
  // Drops the first `n` bytes from the caller's buffer (a reply's end, from next()).
  void consume(std::size_t n);
  // Some byte of the reply still to come has arrived (whitespace between replies aside).
  bool started() const { return started_; }
  // The stream has failed; every later call gives kBroken.
  bool broken() const { return broken_; }

 private:
  // A closed value at buf[begin, end): a reply, unless what follows it already shows that the
  // stream is broken.
  Next close_value(std::string_view buf, std::size_t begin, std::size_t end);
  void reset();

  std::size_t scanned_ = 0;  // bytes of the current reply scanned so far, from begin_
  std::size_t begin_ = 0;    // where the current reply starts (its first byte)
  bool started_ = false;
  bool scalar_ = false;      // the reply is a bare number or literal
  CloseScanner value_;       // else where its object, array or string closes
  bool broken_ = false;
};

}  // namespace corvalink
