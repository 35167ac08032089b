// The files folder: where the module and the kovModifyFile tag may create
// files. Locations are relative to it and must stay inside it: absolute
// locations, ".." segments and symbolic links that point out of the folder
// are refused.
//
// Thread-safe; two requests writing the same file at once interleave as the
// operating system lets them (appends of one call stay together).
#ifndef KOVHOST_APP_FILES_FOLDER_H
#define KOVHOST_APP_FILES_FOLDER_H

#include <filesystem>
#include <string>

namespace kovhost {

// Whether `path` is `folder` or lies below it, segment by segment (both
// without "." or ".." segments, as canonical paths are).
bool IsInsideFolder(const std::filesystem::path &path, const std::filesystem::path &folder);

class FilesFolder {
 public:
  // `root` is created (with its parents) when it does not exist.
  explicit FilesFolder(std::string root);

  // False with the reason when the folder cannot be created or resolved.
  [[nodiscard]] bool prepare(std::string *error);
  const std::string &root() const { return root_; }

  // The absolute path of `location`, creating the folders on the way. False
  // with the reason when the location leaves the folder or is unusable.
  [[nodiscard]] bool resolve(const std::string &location, std::string *path,
                             std::string *error) const;

  // Writes (replacing) or appends `content` to the file at `location`.
  [[nodiscard]] bool write(const std::string &location, const std::string &content, bool append,
                           std::string *error) const;

  // Reads a file inside the folder (mail attachments).
  [[nodiscard]] bool read(const std::string &location, std::string *content,
                          std::string *error) const;

 private:
  std::string root_;  // absolute, without symbolic links once prepared
};

}  // namespace kovhost

#endif  // KOVHOST_APP_FILES_FOLDER_H
