/*
 * Builds the access and error lines and appends them to their logs. A request target passes
 * through MaskedTarget before Printable, so secret names are matched in the text as sent and not
 * in its escaped form. Both kinds of line end in write(), which follows the ownership flags set by
 * open(): raw writes for files opened here, locked stdio for the standard streams. Until open()
 * has run, the file pointers are null and write() drops the line.
 */
#include "app/http/server_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "app/base/ascii.h"
#include "app/http/request_arguments.h"

namespace kovhost {
namespace {

bool IsSecretName(std::string_view encodedName) {
  // Decoding first lets `%70assword` be recognised as `password`. The password words match
  // anywhere in the name, kovToken only as the whole name.
  const std::string name = LowerAscii(PercentDecodePath(encodedName));
  // A visitor's token opens their basket and, at checkout, their order.
  return name.find("password") != std::string::npos ||
         name.find("passphrase") != std::string::npos || name == "kovtoken";
}

// Appends to a log file that only the server's user may read: it names
// every visitor's address and what they asked for. A file left by an older
// start is made private too.
std::FILE *OpenPrivateLog(const std::string &path, bool makePrivate) {
  // The mode counts only when the file is created. write() relies on O_APPEND to land at the end
  // of the file; O_CLOEXEC keeps the descriptor out of programs the server starts.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (makePrivate) fchmod(fd, 0600);
  std::FILE *file = fdopen(fd, "a");
  // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it.
  if (file == nullptr) close(fd);
  return file;
}

std::string Now(const char *format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, format, &local);
  return buffer;
}

// Control characters would let a request forge log lines.
std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a signed byte above 0x7F would be negative and pass the `< 0x20` test; this
  // way UTF-8 text stays readable.
  for (unsigned char c : text) {
    // The double quote delimits the request in an access line. The backslash is escaped so that a
    // real newline, written `\x0A`, differs from those four characters sent literally.
    if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

std::string MaskedTarget(std::string_view target) {
  const size_t question = target.find('?');
  if (question == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, question + 1));
  std::string_view query = target.substr(question + 1);
  size_t pos = 0;
  bool first = true;
  // `<=` gives a trailing `&` its empty last piece: for `a=1&` pos reaches 4, equal to the size,
  // and one more round appends the `&`.
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string_view::npos) end = query.size();
    std::string_view piece = query.substr(pos, end - pos);
    if (!first) out += '&';
    first = false;
    const size_t equals = piece.find('=');
    if (equals != std::string_view::npos && IsSecretName(piece.substr(0, equals))) {
      out.append(piece.substr(0, equals + 1));
      out += "***";
    } else {
      out.append(piece);
    }
    pos = end + 1;
  }
  return out;
}

ServerLog::~ServerLog() {
  if (ownAccess_ && access_ != nullptr) std::fclose(access_);
  if (ownError_ && error_ != nullptr) std::fclose(error_);
}

bool ServerLog::open(const std::string &accessPath, const std::string &errorPath,
                     std::string *error) {
  if (accessPath == "-") {
    access_ = stdout;
  } else {
    access_ = OpenPrivateLog(accessPath, true);
    ownAccess_ = access_ != nullptr;
  }
  if (errorPath == "-") {
    error_ = stderr;
  } else {
    error_ = OpenPrivateLog(errorPath, false);
    ownError_ = error_ != nullptr;
  }
  // Checked after both attempts; a file that did open is closed by the destructor.
  if (access_ == nullptr) {
    *error = "cannot open the access log " + accessPath;
    return false;
  }
  if (error_ == nullptr) {
    *error = "cannot open the error log " + errorPath;
    return false;
  }
  return true;
}

void ServerLog::access(const std::string &remoteAddress, const std::string &user,
                       const std::string &method, std::string_view target, int status, size_t bytes,
                       double milliseconds) {
  char tail[64];
  std::snprintf(tail, sizeof tail, " %d %zu %.1fms", status, bytes, milliseconds);
  write(access_, Printable(remoteAddress) + " - " + (user.empty() ? "-" : Printable(user)) + " [" +
                     Now("%d/%b/%Y:%H:%M:%S %z") + "] \"" + Printable(method) + " " +
                     Printable(MaskedTarget(target)) + "\"" + tail);
}

void ServerLog::error(const std::string &message) {
  write(error_, "[" + Now("%Y-%m-%d %H:%M:%S") + "] " + message);
}

void ServerLog::write(std::FILE *file, const std::string &line) {
  if (file == nullptr) return;
  if ((file == access_ && ownAccess_) || (file == error_ && ownError_)) {
    // Opened for appending and never written through its buffer: one
    // write(2) of the whole line lands whole at the end of the file, whatever
    // the other threads write meanwhile.
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line).push_back('\n');
    const int fd = fileno(file);
    for (size_t done = 0; done < whole.size();) {
      const ssize_t n = ::write(fd, whole.data() + done, whole.size() - done);
      // Interrupted before anything was written, so try again. Other failures, such as a full
      // disk, give up on the rest of the line.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fflush(file);
}

}  // namespace kovhost
