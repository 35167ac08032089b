// The access log (one line per request) and the error log (what went wrong,
// for the site owner). Neither ever holds a posted value: the access log
// shows the path and the query, with the values of password-like arguments
// (odbcPassword, any name holding "password" or "passphrase") and of the
// visitor token kovToken masked. Log files are made with mode 0600, and an
// existing access log is set to it.
//
// Thread-safe: lines are written whole, to a log file of the server's own by
// one appending write each (no lock, since every request writes a line), to
// standard output or error under a lock.
#ifndef KOVHOST_APP_SERVER_LOG_H
#define KOVHOST_APP_SERVER_LOG_H

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace kovhost {

// The request target with the values of password-like query arguments and
// of kovToken replaced by "***".
std::string MaskedTarget(std::string_view target);

class ServerLog {
 public:
  ServerLog() = default;
  ~ServerLog();
  ServerLog(const ServerLog &) = delete;
  ServerLog &operator=(const ServerLog &) = delete;

  // "-" is standard output for the access log and standard error for the
  // error log. False with the reason when a file cannot be opened.
  [[nodiscard]] bool open(const std::string &accessPath, const std::string &errorPath,
                          std::string *error);

  void access(const std::string &remoteAddress, const std::string &user, const std::string &method,
              std::string_view target, int status, size_t bytes, double milliseconds);
  void error(const std::string &message);

 private:
  void write(std::FILE *file, const std::string &line);

  std::mutex mutex_;
  std::FILE *access_ = nullptr;
  std::FILE *error_ = nullptr;
  bool ownAccess_ = false;
  bool ownError_ = false;
};

}  // namespace kovhost

#endif  // KOVHOST_APP_SERVER_LOG_H
