// Where the bridge keeps its own files (the PIN, the Live secret): one rule, which the simulator
// and the control script in Live follow too, so that all of them find the same folder.
#pragma once

#include <optional>
#include <string>

#include "config/env.h"

namespace corvalink {

inline constexpr const char* kHomeFolderName = ".corvalink";
// What the log says when there is no home to keep anything in.
inline constexpr const char* kNoHomeText = "HOME and USERPROFILE are both unset or empty";

// "<home>/.corvalink", the home being the first non-empty of HOME and USERPROFILE (Windows names
// the user's folder USERPROFILE). nullopt when neither names one.
std::optional<std::string> corvalink_home_dir(const EnvLookup& env = process_env);

}  // namespace corvalink
