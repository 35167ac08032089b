/*
 * Gets text onto the disk by a fixed order of system calls: write it all, fsync, close, and then
 * flush the folder that holds the name. Each step runs only while the earlier ones succeeded, so
 * the message in error tells of the first failure. Replacing a file goes through a temporary and a
 * rename; appending works on the file itself.
 */
#include "app/delivery/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/base/secure_random.h"

namespace kovhost {
namespace {

// Reads errno, so it has to run before close or unlink, which may overwrite it.
std::string Reason(const std::string &what) { return what + ": " + std::strerror(errno); }

[[nodiscard]] bool WriteAll(int fd, const std::string &content) {
  size_t written = 0;
  while (written < content.size()) {
    // write may take only a part: of 10 bytes with 4 taken, the next turn offers the 6 from offset
    // 4. A signal before any byte was taken (EINTR) just repeats the turn.
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool SyncFolder(const std::string &folder, std::string *error) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = Reason("cannot open the folder " + folder);
    return false;
  }
  const bool synced = fsync(fd) == 0;
  if (!synced) *error = Reason("cannot flush the folder " + folder);
  close(fd);
  return synced;
}

bool WriteFileDurably(const std::string &folder, const std::string &name,
                      const std::string &content, std::string *error) {
  // Hidden, and unique, so that neither a reader of the folder nor a second
  // writer of the same name ever meets it.
  const std::string temporary = folder + "/." + name + "." + HexOf(RandomBytes(6)) + ".tmp";
  const std::string final = folder + "/" + name;
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) {
    *error = Reason("cannot write in " + folder);
    return false;
  }
  bool ok = WriteAll(fd, content);
  if (!ok) *error = Reason("cannot write " + name);
  if (ok && fsync(fd) != 0) {
    *error = Reason("cannot flush " + name);
    ok = false;
  }
  // close can still report a write error, so it counts as a failure too, but it must not replace
  // an earlier reason.
  if (close(fd) != 0 && ok) {
    *error = Reason("cannot write " + name);
    ok = false;
  }
  // The rename comes after the fsync: the other way round, a crash could leave the final name on
  // text that never reached the disk.
  if (ok && rename(temporary.c_str(), final.c_str()) != 0) {
    *error = Reason("cannot put " + name + " in place");
    ok = false;
  }
  if (!ok) {
    (void)unlink(temporary.c_str());  // the failure is reported already
    return false;
  }
  return SyncFolder(folder, error);
}

bool AppendFileDurably(const std::string &path, const std::string &content, std::string *error) {
  struct stat before {};
  // Asked before open creates the file, since afterwards new and old look alike; only a new name
  // needs its folder flushed.
  const bool existed = lstat(path.c_str(), &before) == 0;
  // O_NOFOLLOW: the file itself must not be a link somewhere else.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0640);
  if (fd < 0) {
    *error = Reason("cannot open " + path);
    return false;
  }
  bool ok = WriteAll(fd, content);
  if (!ok) *error = Reason("cannot write " + path);
  if (ok && fsync(fd) != 0) {
    *error = Reason("cannot flush " + path);
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    *error = Reason("cannot write " + path);
    ok = false;
  }
  if (!ok || existed) return ok;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || SyncFolder(path.substr(0, slash), error);
}

}  // namespace kovhost
