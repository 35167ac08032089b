// Pages kept in memory between requests: a page file's text as it is served
// (the actions address put in) and what a scan of it finds, so that a page
// request reads and scans the file only when it changed.
//
// An entry is looked up by the file's real path and used only while the
// file's identity (device, inode, size, modification time to the
// nanosecond) is what it was when the entry was made; an edited or replaced
// page is read afresh on its next request.
//
// Thread-safe: entries are shared read-only between the workers, the table
// has its own lock.
#ifndef KOVHOST_APP_PAGE_CACHE_H
#define KOVHOST_APP_PAGE_CACHE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/pages/page_processor.h"

namespace kovhost {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;

  bool operator==(const FileIdentity &other) const;
  bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};

// The identity of the file at `path` (a symbolic link itself, not followed);
// false when it cannot be read. `regular` tells whether it is a plain file.
[[nodiscard]] bool IdentifyFile(const std::string &path, FileIdentity *identity, bool *regular);

struct CachedPage {
  std::string text;
  std::vector<FoundTag> moduleTags;  // FindAllTags(text, module tag shapes)
  bool hasTokenizeTag = false;
  std::optional<std::string> postRedirectTarget;
};

class PageCache {
 public:
  // Makes an entry from the file's text.
  using Builder = std::function<CachedPage(std::string text)>;

  // At most `maxPages` pages of `maxBytes` in all are kept; a page longer
  // than a quarter of that is read on every request.
  explicit PageCache(size_t maxPages = 1024, size_t maxBytes = 64 * 1024 * 1024);

  // The page at `path`, whose identity the caller has just taken: the kept
  // entry when it is still that file, else the file read and built afresh.
  // Null when the file cannot be read.
  std::shared_ptr<const CachedPage> get(const std::string &path, const FileIdentity &identity,
                                        const Builder &build);

  size_t size() const;

 private:
  struct Entry {
    FileIdentity identity;
    std::shared_ptr<const CachedPage> page;
    size_t bytes = 0;
  };

  const size_t maxPages_;
  const size_t maxBytes_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  size_t bytes_ = 0;  // of the kept texts
};

}  // namespace kovhost

#endif  // KOVHOST_APP_PAGE_CACHE_H
