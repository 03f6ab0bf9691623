// Where the web app is served from: next to the executable, its parent, or the working directory
// when it holds the app; otherwise nowhere, and the built-in page stands in.
#pragma once

#include <filesystem>

namespace corvalink {

// The first of the executable's folder, its parent and the working directory that holds an
// "index.html"; an empty path when none does. The working directory is never taken blindly: it
// may be a home folder, whose files the whole network could otherwise read.
std::filesystem::path find_web_root(const char* argv0);

}  // namespace corvalink
