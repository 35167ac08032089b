#include "foundation/files/file_system_item.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "foundation/text/string_list.h"

namespace {

constexpr char kSeparator = '/';

// The path without trailing separators; the root stays "/".
KOVString WithoutTrailingSeparators(const KOVString &path) {
  KOVString trimmed(path);
  trimmed.trimRight("/");
  if (trimmed.isEmpty() && path.isNotEmpty()) trimmed = "/";
  return trimmed;
}

[[nodiscard]] bool StatusOf(const KOVString &path, struct stat *status) {
  if (path.isEmpty()) return false;
  return ::stat(WithoutTrailingSeparators(path).text(), status) == 0;
}

}  // namespace

bool KOVFileSystemItem::isFile(const KOVString &path) {
  struct stat status;
  return StatusOf(path, &status) && S_ISREG(status.st_mode);
}

bool KOVFileSystemItem::isFolder(const KOVString &path) {
  struct stat status;
  return StatusOf(path, &status) && S_ISDIR(status.st_mode);
}

bool KOVFileSystemItem::exists(const KOVString &path) {
  struct stat status;
  return path.isNotEmpty() && ::stat(path.text(), &status) == 0;
}

KOVFileSpecification KOVFileSystemItem::fileSpecification() const {
  return KOVFileSpecification(path_);
}

KOVFolderSpecification KOVFileSystemItem::folderSpecification() const {
  return KOVFolderSpecification(path_);
}

bool KOVFileSystemItem::rename(const KOVString &newPath) {
  if (path_.isEmpty() || newPath.isEmpty()) return false;
  if (std::rename(path_.text(), newPath.text()) != 0) return false;
  path_ = newPath;
  return true;
}

bool KOVFileSystemItem::remove() { return path_.isNotEmpty() && ::unlink(path_.text()) == 0; }

KOVFolderSpecification KOVFileSystemItem::parentFolder() const {
  KOVString trimmed = WithoutTrailingSeparators(path_);
  uint32_t last;
  if (trimmed == "/" || !trimmed.find("/", trimmed.length() - 1, KOVString::kUnlimited,
                                      KOVString::kBackwards, &last)) {
    return KOVFolderSpecification(KOVString());
  }
  return KOVFolderSpecification(trimmed.substring(0, last + 1));
}

KOVFileSpecification::KOVFileSpecification(const KOVString &path) : KOVFileSystemItem(path) {
  if (isFolder(path)) throw KOVFileSystemItem::IsNotAFile();
}

KOVFileSpecification::Creation KOVFileSpecification::createNew() const {
  if (path_.isEmpty()) return Creation::kFailed;
  const int fd = ::open(path_.text(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (fd < 0) return errno == EEXIST ? Creation::kAlreadyExists : Creation::kFailed;
  ::close(fd);
  return Creation::kCreated;
}

KOVFolderSpecification::KOVFolderSpecification(const KOVString &path) : KOVFileSystemItem(path) {
  if (isFile(path)) throw KOVFileSystemItem::IsNotAFolder();
}

bool KOVFolderSpecification::remove() {
  return path_.isNotEmpty() && ::rmdir(WithoutTrailingSeparators(path_).text()) == 0;
}

KOVString KOVFolderSpecification::folderPath() const {
  KOVString folder(path_);
  if (isFolder() && !folder.endsWith("/")) folder.append(kSeparator);
  return folder;
}

namespace {

// Creates the missing folders from the top down, then the final one.
[[nodiscard]] bool CreateFolder(const KOVString &path) {
  KOVString trimmed = WithoutTrailingSeparators(path);
  if (trimmed.isEmpty() || trimmed == "/") return false;
  KOVStringList components(trimmed, "/");
  uint32_t count = components.count();
  KOVString prefix;
  for (uint32_t i = 0; i + 1 < count; ++i) {
    KOVString component = components.item(i);
    prefix.append(component);
    prefix.append(kSeparator);
    // The empty first component of an absolute path is the root. Every
    // other folder above the last is made when missing, so relative paths
    // work too.
    if (component.isEmpty()) continue;
    if (KOVFileSystemItem::isFolder(prefix)) continue;
    // The folders above this one exist by now, so one call makes it (or
    // another process just did). A file in the way fails the creation.
    if (::mkdir(WithoutTrailingSeparators(prefix).text(), 0777) != 0 &&
        !KOVFileSystemItem::isFolder(prefix)) {
      return false;
    }
  }
  return ::mkdir(trimmed.text(), 0777) == 0;
}

}  // namespace

bool KOVFolderSpecification::create() const { return CreateFolder(path_); }
