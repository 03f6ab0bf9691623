// The test secret on disk, owner-only as the bridge keeps it.
#include "support/live_secret.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace testsupport {

void write_live_secret(const std::string& home, const std::string& secret) {
  const std::string dir = home + "/.corvalink";
  ::mkdir(dir.c_str(), 0700);
  const std::string path = dir + "/live-secret";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << secret << "\n";
  if (!out) throw std::runtime_error("cannot write " + path);
  out.close();
  ::chmod(path.c_str(), 0600);
}

}  // namespace testsupport
