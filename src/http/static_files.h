// The web app's files from the web root: GET and HEAD outside /api/, no access test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvalink {

// Content type for a file extension (with its dot, any case); nullopt for types never served.
std::optional<std::string_view> mime_type_for(std::string_view extension);

// True when `candidate` is `root` or lies below it, compared by whole path components, so
// "/srv/web-private" is not inside "/srv/web". Both are expected canonical.
bool path_within(const std::filesystem::path& root, const std::filesystem::path& candidate);

// The file a request path names, relative to the web root: "index.html" for the root itself.
std::string_view relative_request_path(std::string_view request_path);

// The file to serve for a request path (percent-decoded), or nullopt for every refusal (answered 404). An empty
// root (no web app found) serves nothing from disk.
std::optional<std::filesystem::path> resolve_static(const std::filesystem::path& root,
                                                    std::string_view request_path);

class StaticFileCache;

// Answers from `files`, which holds what `root` has been read for, the path as the request line
// has it (percent-encoded). With an empty root, "/" and "/index.html" get the built-in page
// saying the app is missing.
void serve_static(int fd, StaticFileCache& files, const std::filesystem::path& root, std::string_view raw_path,
                  std::string_view cors_origin, bool head_only);

}  // namespace corvalink
