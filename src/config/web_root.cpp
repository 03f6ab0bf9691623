// Web root resolution from the path the program was started under.
#include "config/web_root.h"

namespace corvalink {

namespace fs = std::filesystem;

namespace {

bool has_index(const fs::path& dir) {
  std::error_code ec;
  return fs::exists(dir / "index.html", ec);
}

}  // namespace

fs::path find_web_root(const char* argv0) {
  std::error_code ec;
  if (argv0 && *argv0) {
    fs::path exe = fs::weakly_canonical(fs::path(argv0), ec);
    if (!ec) {
      fs::path dir = exe.parent_path();
      if (has_index(dir)) return dir;
      if (has_index(dir.parent_path())) return dir.parent_path();
    }
  }
  fs::path cwd = fs::current_path(ec);
  if (ec || !has_index(cwd)) return {};
  return cwd;
}

}  // namespace corvalink
