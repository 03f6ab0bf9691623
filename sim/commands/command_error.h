// The one error type command handlers throw: its text becomes the "message" of an error reply.
#pragma once

#include <stdexcept>
#include <string>

namespace corvalink::sim {

class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace corvalink::sim
