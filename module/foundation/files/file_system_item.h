// Path-based descriptions of files and folders on this machine, with "/" as
// the separator. Lookups that fail (missing path, no access) answer false;
// only constructing a KOVFileSpecification or KOVFolderSpecification for a
// path of the wrong kind throws.
// Values are plain copies holding a path; nothing is kept open.
#ifndef KOV_FOUNDATION_FILE_SYSTEM_ITEM_H
#define KOV_FOUNDATION_FILE_SYSTEM_ITEM_H

#include "foundation/memory/object.h"
#include "foundation/text/kov_string.h"

class KOVFileSpecification;
class KOVFolderSpecification;

class KOVFileSystemItem : public KOVObject {
 public:
  // Thrown by KOVFileSpecification for a path that names an existing folder.
  class IsNotAFile : public KOVException {};
  // Thrown by KOVFolderSpecification for a path that names an existing
  // regular file.
  class IsNotAFolder : public KOVException {};

  explicit KOVFileSystemItem(const KOVString &path) : path_(path) {}
  KOVFileSystemItem(const KOVFileSystemItem &other) = default;
  KOVFileSystemItem &operator=(const KOVFileSystemItem &other) = default;
  ~KOVFileSystemItem() override = default;

  const KOVString &path() const { return path_; }

  // A regular file at this path (trailing separators ignored).
  virtual bool isFile() const { return isFile(path_); }
  static bool isFile(const KOVString &path);
  virtual bool pathIsEmpty() const { return path_.isEmpty(); }
  // A directory at this path (trailing separators ignored).
  virtual bool isFolder() const { return isFolder(path_); }
  static bool isFolder(const KOVString &path);
  // Anything the system can report the status of; false for the empty path.
  bool exists() const { return exists(path_); }
  static bool exists(const KOVString &path);

  // Throws IsNotAFile when the path names an existing folder.
  virtual KOVFileSpecification fileSpecification() const;
  // Throws IsNotAFolder when the path names an existing regular file.
  virtual KOVFolderSpecification folderSpecification() const;
  // Moves the item; on success the item names the new path.
  [[nodiscard]] virtual bool rename(const KOVString &newPath);
  // Removes the file (or, for a KOVFolderSpecification, the empty folder).
  [[nodiscard]] virtual bool remove();
  // The path up to and including its last separator (trailing separators
  // ignored); the empty path when there is none. Throws IsNotAFolder when
  // that names a regular file.
  virtual KOVFolderSpecification parentFolder() const;

 protected:
  KOVString path_;
};

// An item that is not an existing folder.
class KOVFileSpecification : public KOVFileSystemItem {
 public:
  enum class Creation { kCreated, kAlreadyExists, kFailed };

  // Throws KOVFileSystemItem::IsNotAFile when `path` names an existing folder.
  explicit KOVFileSpecification(const KOVString &path);

  // Creates the file empty, only if nothing is at the path yet (one atomic
  // step, so two callers never both get kCreated for one path). kFailed for
  // any other trouble (no such folder, no access).
  [[nodiscard]] Creation createNew() const;
};

// An item that is not an existing file.
class KOVFolderSpecification : public KOVFileSystemItem {
 public:
  // Reserved for folder lookups that find nothing; not thrown at present.
  class ItemNotFound : public KOVException {};

  // Throws KOVFileSystemItem::IsNotAFolder when `path` names an existing
  // regular file.
  explicit KOVFolderSpecification(const KOVString &path);

  [[nodiscard]] bool remove() override;
  // The path, with "/" appended when it names an existing folder and does
  // not already end with one.
  KOVString folderPath() const;
  // Creates the folder and any missing folders above it. True when the
  // final folder was created; false when it already existed, when a folder
  // above could not be made, or when a path above names something else.
  [[nodiscard]] bool create() const;
};

#endif  // KOV_FOUNDATION_FILE_SYSTEM_ITEM_H
