// Site files as requests name them, resolved once: an address's segments
// lead to a real (canonical) file inside the site folder, and finding it
// again costs a lookup and one lstat instead of a stat of the folder and a
// readlink for every part of the path.
//
// An entry is used only while the file at its real path has the identity
// (device, inode, size, modification time) it had when it was resolved; a
// file edited, replaced or moved, or a folder on the way swapped for a link,
// makes the next request resolve it afresh. Only requests that found a
// regular file inside the folder are kept, under the address's segments
// joined again, so that spellings of one address ("//a.html") share one
// entry; at most kMaxEntries are kept, and past that the table starts over.
//
// Thread-safe: one lock for the table.
#ifndef KOVHOST_APP_SITE_PATHS_H
#define KOVHOST_APP_SITE_PATHS_H

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/pages/page_cache.h"

namespace kovhost {

struct SiteFile {
  std::string real;       // canonical path of a regular file inside the folder
  std::string regionKey;  // "/" or "/shop/": the folder of the file under the root
  FileIdentity identity;  // as the last lstat of `real` found it
};

enum class SitePath {
  kFile,    // a regular file inside the folder
  kFolder,  // a folder, named without the "/" that ends a folder's address
  kNone,    // nothing to serve
};

class SitePaths {
 public:
  static constexpr size_t kMaxEntries = 4096;

  // `root` canonical.
  explicit SitePaths(std::string root) : root_(std::move(root)) {}

  // What the segments name under the root: a file (`file` filled in; a
  // folder's index.html when the address ended in "/"), a folder, or
  // nothing. A segment is a name, never "" or one that starts with ".":
  // the caller refused those.
  [[nodiscard]] SitePath find(const std::vector<std::string> &segments, bool endsWithSlash,
                              SiteFile *file);

  size_t size() const;

 private:
  [[nodiscard]] SitePath resolve(const std::vector<std::string> &segments, bool endsWithSlash,
                                 SiteFile *file) const;

  const std::string root_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, SiteFile> entries_;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_SITE_PATHS_H
