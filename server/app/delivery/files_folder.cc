/*
 * Turns relative locations into real paths below a root folder, and reads or writes the files
 * there. A location is first checked as plain text, then followed folder by folder on the disk,
 * with each resolved folder compared to root_. Reading and writing both go through resolve, and
 * prepare has to succeed before them, because the comparison needs root_ in canonical form.
 */
#include "app/delivery/files_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/delivery/durable_file.h"

namespace kovhost {
namespace {

namespace fs = std::filesystem;

// The location's segments; false for anything that could leave the folder.
[[nodiscard]] bool SplitLocation(const std::string &location, std::vector<std::string> *segments,
                                 std::string *error) {
  if (location.empty()) {
    *error = "the file location is empty";
    return false;
  }
  // System calls end a path at the first zero byte, so the path opened would differ from the one
  // checked here.
  if (location.find('\0') != std::string::npos) {
    *error = "the file location holds a zero byte";
    return false;
  }
  if (location[0] == '/' || location[0] == '\\') {
    *error = "the file location must be relative to the files folder";
    return false;
  }
  size_t pos = 0;
  while (pos <= location.size()) {
    // Both kinds of slash separate, so ".." is found behind a backslash too. For example
    // "a//b\.\c.txt" gives a, b and c.txt: empty and "." segments are dropped.
    size_t end = location.find_first_of("/\\", pos);
    if (end == std::string::npos) end = location.size();
    std::string segment = location.substr(pos, end - pos);
    if (segment == "..") {
      *error = "the file location leaves the files folder";
      return false;
    }
    if (!segment.empty() && segment != ".") segments->push_back(std::move(segment));
    pos = end + 1;
  }
  if (segments->empty()) {
    *error = "the file location names no file";
    return false;
  }
  return true;
}

}  // namespace

bool IsInsideFolder(const fs::path &path, const fs::path &folder) {
  auto f = folder.begin();
  auto p = path.begin();
  // Comparing whole segments keeps /srv/files2 out of /srv/files, which a comparison of string
  // prefixes would let in. A folder counts as inside itself.
  for (; f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

FilesFolder::FilesFolder(std::string root) : root_(std::move(root)) {}

bool FilesFolder::prepare(std::string *error) {
  std::error_code ec;
  fs::create_directories(root_, ec);
  // canonical sets ec anew, so its result alone decides: it fails when the folder is still missing
  // after the attempt to create it.
  fs::path canonical = fs::canonical(root_, ec);
  if (ec) {
    *error = "cannot use the files folder " + root_ + ": " + ec.message();
    return false;
  }
  // Changes root_ without a lock, so prepare must be finished before other threads use the object.
  root_ = canonical.string();
  return true;
}

bool FilesFolder::resolve(const std::string &location, std::string *path,
                          std::string *error) const {
  std::vector<std::string> segments;
  if (!SplitLocation(location, &segments, error)) return false;
  // A symbolic link on the way may point anywhere: what counts is where each
  // folder really is, checked before anything is made inside it.
  fs::path real(root_);
  // Stops before the last segment, which is the file's own name: "a/b/c.txt" makes or enters a,
  // then b, and leaves c.txt to the caller. EEXIST is no failure, as the folder is usually there
  // already.
  for (size_t i = 0; i + 1 < segments.size(); ++i) {
    const fs::path folder = real / segments[i];
    if (mkdir(folder.c_str(), 0750) != 0 && errno != EEXIST) {
      *error = "cannot create the folder " + segments[i] + ": " + std::strerror(errno);
      return false;
    }
    std::error_code ec;
    real = fs::canonical(folder, ec);
    if (ec || !IsInsideFolder(real, fs::path(root_))) {
      *error = "the file location leaves the files folder";
      return false;
    }
  }
  *path = (real / segments.back()).string();
  return true;
}

bool FilesFolder::write(const std::string &location, const std::string &content, bool append,
                        std::string *error) const {
  std::string path;
  if (!resolve(location, &path, error)) return false;
  // An order file is the shop's copy of an order: once the page says it is
  // written, a crash must not leave it empty or cut.
  if (append) return AppendFileDurably(path, content, error);
  // The path has a slash, since it was joined to an absolute folder: /srv/files/a/x.txt splits
  // into /srv/files/a and x.txt.
  const size_t slash = path.rfind('/');
  return WriteFileDurably(path.substr(0, slash), path.substr(slash + 1), content, error);
}

bool FilesFolder::read(const std::string &location, std::string *content,
                       std::string *error) const {
  std::string path;
  if (!resolve(location, &path, error)) return false;
  // resolve does not follow the last segment, so a symbolic link in that place is refused here by
  // O_NOFOLLOW.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open " + location + ": " + std::strerror(errno);
    return false;
  }
  // Cleared only once the file is open; when a later read fails, content holds the part read up to
  // then.
  content->clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = "cannot read " + location + ": " + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    content->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace kovhost
