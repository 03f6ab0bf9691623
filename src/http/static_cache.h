// StaticFileCache: the web root's files held in memory from their first request on, each
// checked against the disk by one stat per request, so that a changed or removed file is served
// new (or refused) at once. Shared by every connection worker.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "platform/whole_file.h"

namespace corvalink {

// A file larger than this is read for each request rather than kept.
inline constexpr std::size_t kMaxCachedFileBytes = 1 << 20;
// All kept files together (the web app is well under 1 MiB); an entry that does not fit pushes
// others out, first in path order (a web app never comes near: no smarter order is worth it).
inline constexpr std::size_t kMaxCacheBytes = 16 << 20;
inline constexpr std::size_t kMaxCacheEntries = 512;
// A file modified less than this long ago is served but not kept: a second write within the
// file system's time-stamp granularity could leave size and times as they were.
inline constexpr std::chrono::seconds kSettleTime{2};

struct StaticFile {
  std::string content;
  std::string_view type;   // from the type table, which outlives every file
  std::string disk_path;   // the web root joined with the request path, links not resolved
  FileIdentity identity;   // of the file `content` was read from
};

class StaticFileCache {
 public:
  // The file `request_path` names under `root` as it is on disk now; nullptr for every refusal
  // of resolve_static. One cache serves one root.
  std::shared_ptr<const StaticFile> find(const std::filesystem::path& root, std::string_view request_path);

 private:
  using Entries = std::map<std::string, std::shared_ptr<const StaticFile>, std::less<>>;

  std::shared_ptr<const StaticFile> lookup(std::string_view request_path) const;
  void keep(std::string_view request_path, const std::shared_ptr<const StaticFile>& file);
  void drop(std::string_view request_path, const std::shared_ptr<const StaticFile>& stale);
  void erase_locked(Entries::iterator it);

  mutable std::shared_mutex mu_;  // guards entries_ and bytes_
  Entries entries_;               // by request path
  std::size_t bytes_ = 0;  // content bytes of entries_
};

}  // namespace corvalink
