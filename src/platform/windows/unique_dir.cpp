// CreateDirectory with a random suffix, tried again on a name already taken. The folder inherits
// the ACL of the folder it is made in: the user's own temporary folder is already private.
#include "platform/unique_dir.h"

#include <windows.h>

#include "platform/secure_random.h"

namespace corvalink {

namespace {

constexpr int kSuffixLength = 6;
constexpr int kAttempts = 100;
constexpr char kSuffixAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

std::string make_unique_dir(const std::string& prefix) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string path = prefix;
    for (int i = 0; i < kSuffixLength; ++i) path += kSuffixAlphabet[secure_random_below(sizeof kSuffixAlphabet - 1)];
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

}  // namespace corvalink
