// Static file serving: refuse anything that could leave the web root, then send the whole file
// as the cache holds it.
#include "http/static_files.h"

#include <array>
#include <memory>
#include <utility>

#include "http/assets.h"
#include "http/head.h"
#include "http/response.h"
#include "http/static_cache.h"

namespace corvalink {

namespace fs = std::filesystem;

namespace {

// The request paths the built-in page answers when there is no web root.
constexpr std::string_view kIndexPaths[] = {"", "/", "/index.html"};

bool has_hidden_component(const fs::path& p) {
  for (const fs::path& part : p) {
    const std::string name = part.string();
    if (!name.empty() && name.front() == '.') return true;
  }
  return false;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kMimeTypes{{
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "application/javascript; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".json", "application/json; charset=utf-8"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
}};

// Refused before the file system is asked: an absolute path (joined to the root it would
// replace it, and tell the client where the app is installed), parent steps, backslashes, NUL
// bytes (the system would cut the name there, serving one file under another's type), and any
// hidden component (".git/", ".ssh/", ".env"): a web app has none, and a folder that holds them
// is not one.
bool is_refused_relative(std::string_view rel) {
  if (rel.starts_with('/') || rel.find("..") != std::string_view::npos ||
      rel.find('\\') != std::string_view::npos || rel.find('\0') != std::string_view::npos) {
    return true;
  }
  return has_hidden_component(fs::path(rel));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A URL path with every "%XX" turned into its byte ("+" is no space in a path); nullopt when a
// "%" is not followed by two hex digits, which no browser sends.
std::optional<std::string> percent_decode_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out.push_back(path[i]);
      continue;
    }
    const int hi = i + 2 < path.size() ? hex_digit(path[i + 1]) : -1;
    const int lo = hi >= 0 ? hex_digit(path[i + 2]) : -1;
    if (lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// Drops a trailing separator so that "/srv/web/" compares as "/srv/web".
fs::path without_trailing_separator(fs::path p) {
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) return p.parent_path();
  return p;
}

}  // namespace

std::optional<std::string_view> mime_type_for(std::string_view extension) {
  std::string lower = to_lower(std::string(extension));
  for (const auto& [ext, type] : kMimeTypes) {
    if (lower == ext) return type;
  }
  return std::nullopt;
}

bool path_within(const fs::path& root, const fs::path& candidate) {
  fs::path r = without_trailing_separator(root);
  auto c = candidate.begin();
  for (auto it = r.begin(); it != r.end(); ++it, ++c) {
    if (c == candidate.end() || *c != *it) return false;
  }
  return true;
}

std::string_view relative_request_path(std::string_view request_path) {
  return request_path.empty() || request_path == "/" ? std::string_view("index.html") : request_path.substr(1);
}

std::optional<fs::path> resolve_static(const fs::path& root, std::string_view request_path) {
  // No web root: nothing is read from disk (an empty root would mean the working directory).
  if (root.empty()) return std::nullopt;
  const std::string_view rel = relative_request_path(request_path);
  if (is_refused_relative(rel)) return std::nullopt;

  std::error_code ec;
  fs::path canon_root = fs::weakly_canonical(root, ec);
  if (ec) return std::nullopt;
  fs::path candidate = fs::weakly_canonical(root / fs::path(rel), ec);
  if (ec || !path_within(canon_root, candidate)) return std::nullopt;
  // A link inside the root may lead into a hidden folder of the root itself.
  if (has_hidden_component(candidate.lexically_relative(canon_root))) return std::nullopt;
  if (!fs::is_regular_file(candidate, ec) || ec) return std::nullopt;
  if (!mime_type_for(candidate.extension().string())) return std::nullopt;
  return candidate;
}

void serve_static(int fd, StaticFileCache& files, const fs::path& root, std::string_view raw_path,
                  std::string_view cors_origin, bool head_only) {
  // Decoded once, before any refusal rule: "%2e%2e" is refused as ".." is.
  const std::optional<std::string> decoded = percent_decode_path(raw_path);
  if (!decoded) return send_not_found(fd, cors_origin, head_only);
  const std::string_view request_path = *decoded;
  if (root.empty()) {
    for (std::string_view index : kIndexPaths) {
      if (request_path == index) {
        return send_http(fd, 200, "OK", kMissingAppContentType, kMissingAppPage, cors_origin, head_only);
      }
    }
    return send_not_found(fd, cors_origin, head_only);
  }
  std::shared_ptr<const StaticFile> file = files.find(root, request_path);
  if (!file) return send_not_found(fd, cors_origin, head_only);
  send_http(fd, 200, "OK", file->type, file->content, cors_origin, head_only);
}

}  // namespace corvalink
