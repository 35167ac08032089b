/*
 * Picks one cipher key from three sources and reports which one supplied it. ChooseCipherKey tries
 * the setting, then the environment, then the key file, and the first source present decides, even
 * when its text is malformed. A missing key file is created first and then read back through the
 * same path as an existing one, so the key returned is what the disk holds. The key stays
 * hexadecimal text throughout; it is not decoded here.
 */
#include "app/cipher_key_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/base/ascii.h"
#include "app/base/secure_random.h"

namespace kovhost {
namespace {

constexpr size_t kKeyBytes = 16;

[[nodiscard]] bool ReadKeyFile(const std::string &path, std::string *key, std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read the cipher key file " + path;
    return false;
  }
  std::ostringstream content;
  content << in.rdbuf();
  // Drops the newline that CreateKeyFile writes after the digits; without this the length check
  // would refuse the server's own file.
  const std::string text(TrimTrailingWhitespace(content.str()));
  if (!IsCipherKeyText(text)) {
    *error = "the cipher key file " + path +
             " does not hold a cipher key (32 hexadecimal digits); fix or remove it";
    return false;
  }
  *key = text;
  return true;
}

[[nodiscard]] bool WriteAll(int fd, const std::string &content) {
  size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  // The data must be on disk before the caller links the file to its final name.
  return fsync(fd) == 0;
}

// Written whole under a temporary name and linked into place, so that a
// crash never leaves half a key and two servers starting at once on one data
// folder end up with the same key.
[[nodiscard]] bool CreateKeyFile(const std::string &path, std::string *error) {
  const std::string temporary = path + ".new." + std::to_string(getpid());
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot write the cipher key file " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, HexOf(RandomBytes(kKeyBytes)) + "\n");
  // Kept because close and unlink may overwrite errno before the message is built.
  const int savedErrno = errno;
  close(fd);
  if (!written) {
    unlink(temporary.c_str());
    *error = "cannot write the cipher key file " + path + ": " + std::strerror(savedErrno);
    return false;
  }
  // link, unlike rename, does not replace an existing file. EEXIST therefore counts as success:
  // another server put its key there first, and that key stands.
  const bool linked = link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
  const int linkErrno = errno;
  unlink(temporary.c_str());
  if (!linked) {
    *error = "cannot write the cipher key file " + path + ": " + std::strerror(linkErrno);
    return false;
  }
  return true;
}

}  // namespace

bool IsCipherKeyText(const std::string &text) {
  if (text.size() != 2 * kKeyBytes) return false;
  for (char c : text) {
    if (!IsAsciiHexDigit(c)) return false;
  }
  return true;
}

bool ChooseCipherKey(const std::optional<std::string> &configured, const char *environment,
                     const std::string &keyFile, std::string *key, CipherKeySource *source,
                     std::string *error) {
  if (configured.has_value()) {
    if (!IsCipherKeyText(*configured)) {
      *error = "the cipher key must be 32 hexadecimal digits (16 bytes)";
      return false;
    }
    *key = *configured;
    *source = CipherKeySource::kSetting;
    return true;
  }
  if (environment != nullptr) {
    if (!IsCipherKeyText(environment)) {
      *error =
          "KOV_CIPHER_KEY must be 32 hexadecimal digits (16 bytes); unset it to use " + keyFile;
      return false;
    }
    *key = environment;
    *source = CipherKeySource::kEnvironment;
    return true;
  }
  struct stat info;
  *source = CipherKeySource::kKeyFile;
  // lstat also finds a symbolic link whose target is gone, so such a link leads to a read error,
  // not to a new key.
  if (lstat(keyFile.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      *error = "cannot read the cipher key file " + keyFile + ": " + std::strerror(errno);
      return false;
    }
    if (!CreateKeyFile(keyFile, error)) return false;
    *source = CipherKeySource::kNewKeyFile;
  }
  // Read back even after a creation, since the file may hold the key of a server that linked
  // first.
  return ReadKeyFile(keyFile, key, error);
}

}  // namespace kovhost
