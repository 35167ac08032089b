#include "app/pages/page_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace kovhost {
namespace {

FileIdentity IdentityOf(const struct stat &status) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(status.st_dev);
  identity.inode = static_cast<uint64_t>(status.st_ino);
  identity.size = static_cast<int64_t>(status.st_size);
  identity.modifiedSeconds = static_cast<int64_t>(status.st_mtim.tv_sec);
  identity.modifiedNanoseconds = static_cast<int64_t>(status.st_mtim.tv_nsec);
  return identity;
}

// The whole file, read through one descriptor, with the identity of what
// was read.
[[nodiscard]] bool ReadWhole(const std::string &path, std::string *content,
                             FileIdentity *identity) {
  // The caller checked where the path leads; a link put in its place since
  // is not followed.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (ok) {
    *identity = IdentityOf(status);
    content->clear();
    content->reserve(static_cast<size_t>(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) {
        content->append(buffer, static_cast<size_t>(got));
      } else if (got == 0) {
        break;
      } else if (errno != EINTR) {
        ok = false;
        break;
      }
    }
  }
  ::close(fd);
  return ok;
}

// File times move in steps of the kernel's clock tick, so two writes of the
// same length a moment apart can leave the same identity. A page written
// within the last second is therefore not kept: any later write then gives
// it a later time.
bool RecentlyModified(const FileIdentity &identity) {
  struct timespec now {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return true;
  const int64_t age = static_cast<int64_t>(now.tv_sec) - identity.modifiedSeconds;
  return age < 2;
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity &other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modifiedSeconds == other.modifiedSeconds &&
         modifiedNanoseconds == other.modifiedNanoseconds;
}

bool IdentifyFile(const std::string &path, FileIdentity *identity, bool *regular) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return false;
  *identity = IdentityOf(status);
  *regular = S_ISREG(status.st_mode);
  return true;
}

PageCache::PageCache(size_t maxPages, size_t maxBytes) : maxPages_(maxPages), maxBytes_(maxBytes) {}

std::shared_ptr<const CachedPage> PageCache::get(const std::string &path,
                                                 const FileIdentity &identity,
                                                 const Builder &build) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(path);
    if (found != entries_.end() && found->second.identity == identity) return found->second.page;
  }
  // Read and scanned outside the lock: a slow disk or a large page holds up
  // no other page.
  std::string text;
  FileIdentity read;
  if (!ReadWhole(path, &text, &read)) return nullptr;
  const size_t bytes = text.size();
  auto page = std::make_shared<const CachedPage>(build(std::move(text)));
  // Kept only when what was read is the file the caller saw and the stat
  // was not taken while it was being written: a page changed in between
  // is served as read, and read again next time.
  if (read != identity || static_cast<int64_t>(bytes) != read.size || bytes > maxBytes_ / 4 ||
      RecentlyModified(read)) {
    return page;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  auto old = entries_.find(path);
  if (old != entries_.end()) {
    bytes_ -= old->second.bytes;
    entries_.erase(old);
  }
  // A site larger than the table starts it afresh rather than keeping the
  // books of which page was used last.
  if (entries_.size() >= maxPages_ || bytes_ + bytes > maxBytes_) {
    entries_.clear();
    bytes_ = 0;
  }
  entries_.emplace(path, Entry{identity, page, bytes});
  bytes_ += bytes;
  return page;
}

size_t PageCache::size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace kovhost
