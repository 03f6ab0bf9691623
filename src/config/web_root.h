// Where the web app is served from: next to the executable, its parent, or the working directory.
#pragma once

#include <filesystem>

namespace corvalink {

std::filesystem::path find_web_root(const char* argv0);

}  // namespace corvalink
