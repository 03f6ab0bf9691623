// The secret every test's bridge and Live share, and the bridge's opening as test clients make it.
#pragma once

#include <string>

namespace testsupport {

inline constexpr const char* kTestLiveSecret = "5e1f0c2a9b7d4e6f8a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f708192a3b4c5";

// Writes `secret` where a bridge or Live started with HOME=`home` looks for it.
void write_live_secret(const std::string& home, const std::string& secret = kTestLiveSecret);

}  // namespace testsupport
