// The bridge's folder under the user's home.
#include "config/home_dir.h"

namespace corvalink {

std::optional<std::string> corvalink_home_dir(const EnvLookup& env) {
  // An empty HOME is no home: launchers, cron lines and service units start programs without
  // one (or with it empty), and a folder named "/.corvalink" at the top of the disk is nobody's.
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const std::optional<std::string> home = env(name);
    if (home && !home->empty()) return *home + "/" + kHomeFolderName;
  }
  return std::nullopt;
}

}  // namespace corvalink
