// Cache look-up, revalidation and bounds. A kept file is served again only when its request
// path, with links followed, still leads to a regular file of the same identity. The refusal
// rules that look at the path alone hold for the key; those that look at the disk held for that
// file when it was resolved, and a file that changes in any way is resolved anew.
#include "http/static_cache.h"

#include <chrono>
#include <mutex>

#include "http/static_files.h"

namespace corvalink {

namespace fs = std::filesystem;

namespace {

// The file as the request names it: resolve_static's candidate before links are resolved.
std::string disk_path_of(const fs::path& root, std::string_view request_path) {
  return (root / fs::path(relative_request_path(request_path))).string();
}

bool settled(const FileIdentity& identity) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return now - std::chrono::nanoseconds(identity.modified_ns) >= kSettleTime;
}

std::shared_ptr<const StaticFile> load(const fs::path& root, std::string_view request_path) {
  std::optional<fs::path> resolved = resolve_static(root, request_path);
  if (!resolved) return nullptr;
  std::optional<WholeFile> whole = read_whole_file(resolved->string());
  if (!whole) return nullptr;
  auto file = std::make_shared<StaticFile>();
  file->content = std::move(whole->bytes);
  file->type = *mime_type_for(resolved->extension().string());
  file->disk_path = disk_path_of(root, request_path);
  file->identity = whole->identity;
  return file;
}

}  // namespace

std::shared_ptr<const StaticFile> StaticFileCache::find(const fs::path& root, std::string_view request_path) {
  if (std::shared_ptr<const StaticFile> kept = lookup(request_path)) {
    if (identify_file(kept->disk_path) == kept->identity) return kept;
    drop(request_path, kept);
  }
  std::shared_ptr<const StaticFile> file = load(root, request_path);
  if (file && file->content.size() <= kMaxCachedFileBytes && settled(file->identity)) keep(request_path, file);
  return file;
}

std::shared_ptr<const StaticFile> StaticFileCache::lookup(std::string_view request_path) const {
  std::shared_lock lock(mu_);
  auto it = entries_.find(request_path);
  return it == entries_.end() ? nullptr : it->second;
}

void StaticFileCache::keep(std::string_view request_path, const std::shared_ptr<const StaticFile>& file) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(request_path);
  if (it != entries_.end()) erase_locked(it);
  while (!entries_.empty() &&
         (entries_.size() >= kMaxCacheEntries || bytes_ + file->content.size() > kMaxCacheBytes)) {
    erase_locked(entries_.begin());
  }
  entries_.emplace(std::string(request_path), file);
  bytes_ += file->content.size();
}

// Only the entry found stale goes: another worker may have kept a fresh one meanwhile.
void StaticFileCache::drop(std::string_view request_path, const std::shared_ptr<const StaticFile>& stale) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(request_path);
  if (it != entries_.end() && it->second == stale) erase_locked(it);
}

void StaticFileCache::erase_locked(Entries::iterator it) {
  bytes_ -= it->second->content.size();
  entries_.erase(it);
}

}  // namespace corvalink
