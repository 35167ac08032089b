/*
 * Remembers which file an address led to. find looks the key up under the lock, compares the
 * file's identity on disk with the lock released, and on a miss or mismatch calls resolve, whose
 * outcome replaces or removes the entry. Two threads may thus resolve one key at the same time;
 * the later one to take the lock decides what the table holds.
 */
#include "app/pages/site_paths.h"

#include <filesystem>

#include "app/delivery/files_folder.h"

namespace kovhost {
namespace {

namespace fs = std::filesystem;

// "/" for a file at the top of the site, "/shop/" for one in its shop
// folder. `real` is canonical and inside the canonical `root`, so the folder
// is the part of its path past the root's (no look at the disk needed).
std::string RegionKeyOf(const fs::path &real, const fs::path &root) {
  const fs::path folder = real.parent_path();
  auto part = folder.begin();
  // Steps over as many path parts as the root has: with root "/srv/site" and folder
  // "/srv/site/shop", only "shop" is left, giving "/shop/".
  for (auto skip = root.begin(); skip != root.end() && part != folder.end(); ++skip) ++part;
  std::string key = "/";
  for (; part != folder.end(); ++part) key += part->string() + "/";
  return key;
}

std::string KeyOf(const std::vector<std::string> &segments, bool endsWithSlash) {
  std::string key;
  for (const std::string &segment : segments) key += "/" + segment;
  // Keeps "/shop" and "/shop/" apart, since a folder is answered as kFolder for the first and with
  // its index.html for the second.
  if (endsWithSlash) key += "/";
  return key;
}

}  // namespace

SitePath SitePaths::resolve(const std::vector<std::string> &segments, bool endsWithSlash,
                            SiteFile *file) const {
  fs::path path(root_);
  for (const std::string &segment : segments) path /= segment;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    if (!endsWithSlash) return SitePath::kFolder;
    path /= "index.html";
  }
  const fs::path real = fs::canonical(path, ec);
  const fs::path root(root_);
  bool regular = false;
  // Tests the path after links are followed, so a link leading out of the root gives kNone. `file`
  // may be partly filled by then and counts only with kFile.
  if (ec || !IsInsideFolder(real, root) ||
      !IdentifyFile(real.string(), &file->identity, &regular) || !regular) {
    return SitePath::kNone;
  }
  file->real = real.string();
  file->regionKey = RegionKeyOf(real, root);
  return SitePath::kFile;
}

SitePath SitePaths::find(const std::vector<std::string> &segments, bool endsWithSlash,
                         SiteFile *file) {
  const std::string key = KeyOf(segments, endsWithSlash);
  bool kept = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(key);
    if (found != entries_.end()) {
      *file = found->second;
      kept = true;
    }
  }
  if (kept) {
    FileIdentity now;
    bool regular = false;
    if (IdentifyFile(file->real, &now, &regular) && regular && now == file->identity) {
      return SitePath::kFile;
    }
  }
  const SitePath found = resolve(segments, endsWithSlash, file);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (found != SitePath::kFile) {
    entries_.erase(key);
    return found;
  }
  // A key already present adds no entry, so refreshing it in a full table does not empty the
  // table.
  if (entries_.size() >= kMaxEntries && entries_.count(key) == 0) entries_.clear();
  entries_[key] = *file;
  return found;
}

size_t SitePaths::size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace kovhost
