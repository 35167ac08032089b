// Runs the kovhost binary for an integration test: a temporary site and
// data folder, the server on an ephemeral loopback port, an HTTP client for
// it, and a clean stop with SIGTERM at the end.
//
//   KovhostProcess server;
//   server.writeSite("index.html", "<kovGet name=x>");
//   ASSERT_TRUE(server.start());
//   httplib::Result answer = server.client().Get("/index.html");
#ifndef KOV_TESTS_SERVER_KOVHOST_PROCESS_H
#define KOV_TESTS_SERVER_KOVHOST_PROCESS_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_postgres.h"

extern char **environ;

namespace kovtest {

inline std::string ReadWholeFile(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void WriteWholeFile(const std::filesystem::path &path, const std::string &content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

// An urlencoded form body. (httplib's own Params leave "=" and "+" as they
// are, which breaks the buy-me input names.)
inline std::string FormBody(const std::vector<std::pair<std::string, std::string>> &fields) {
  static const char kHex[] = "0123456789ABCDEF";
  auto encode = [](const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_' || c == '.' || c == '~') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return out;
  };
  std::string body;
  for (const auto &field : fields) {
    if (!body.empty()) body += '&';
    body += encode(field.first) + "=" + encode(field.second);
  }
  return body;
}

constexpr char kFormType[] = "application/x-www-form-urlencoded";

// The files in `folder` (none when it does not exist), waiting up to
// `seconds` for at least `count`: mails reach the outbox through the
// delivery worker, a moment after the page was answered.
inline std::vector<std::filesystem::path> WaitForFiles(const std::filesystem::path &folder,
                                                       size_t count, int seconds = 10) {
  std::vector<std::filesystem::path> found;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    found.clear();
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file() && it->path().filename().string()[0] != '.') {
        found.push_back(it->path());
      }
    }
    if (found.size() >= count || std::chrono::steady_clock::now() >= deadline) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class KovhostProcess {
 public:
  KovhostProcess() {
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("kovhost_test." + std::to_string(getpid()) + "." + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(site());
  }
  ~KovhostProcess() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  KovhostProcess(const KovhostProcess &) = delete;
  KovhostProcess &operator=(const KovhostProcess &) = delete;

  std::filesystem::path root() const { return root_; }
  std::filesystem::path site() const { return root_ / "site"; }
  std::filesystem::path data() const { return root_ / "data"; }

  void writeSite(const std::string &relative, const std::string &content) {
    WriteWholeFile(site() / relative, content);
    if (relative == "setup/first-start.sql" && onPostgres()) {
      // The same setup for PostgreSQL, as a site owner makes it.
      const std::string command =
          std::string("python3 " KOV_SOURCE_DIR "/tools/setup-sql-to-postgres.py ") +
          (site() / relative).string() + " > " +
          (site() / "setup/first-start.postgresql.sql").string();
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
  }

  // KOV_TEST_ENGINE=postgresql: the server's default database is a schema of
  // its own in the test PostgreSQL, kept across restarts.
  static bool onPostgres() {
    const char *engine = std::getenv("KOV_TEST_ENGINE");
    return engine != nullptr && std::string(engine) == "postgresql";
  }
  // The default database's address: a postgresql:// URI or the SQLite file.
  std::string databaseAddress() {
    if (!onPostgres()) return (data() / "kovhost.db").string();
    if (postgresAddress_.empty()) postgresAddress_ = FreshPostgresAddress();
    return postgresAddress_;
  }

  // Starts the server and waits until it listens. Extra options follow the
  // standard ones (--site, --data, --port 0, --module).
  bool start(const std::vector<std::string> &extra = {}) {
    if (!spawn(extra)) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = ReadWholeFile(outPath());
      // "http://127.0.0.1:PORT/", or "https://" when serving TLS.
      const std::string marker = "kovhost listening on http";
      const std::string address = "://127.0.0.1:";
      const size_t at = text.find(marker);
      const size_t port = at == std::string::npos ? at : text.find(address, at);
      if (port != std::string::npos && text.find("/\n", port) != std::string::npos) {
        port_ = std::stoi(text.substr(port + address.size()));
        const std::string passwordMarker = "admin password: ";
        const size_t password = text.find(passwordMarker);
        if (password != std::string::npos) {
          const size_t begin = password + passwordMarker.size();
          adminPassword_ = text.substr(begin, text.find('\n', begin) - begin);
        }
        return true;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        ADD_FAILURE() << "kovhost exited at start: " << ReadWholeFile(errPath());
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "kovhost did not start listening: " << ReadWholeFile(errPath());
    return false;
  }

  // For a start that must fail: runs the server and waits up to 30 s for it
  // to exit. Its exit status, or -1 when it went on running (then stopped).
  int startExpectingExit(const std::vector<std::string> &extra = {}) {
    if (!spawn(extra)) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        lastExit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return lastExit_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return -1;
  }

 private:
  bool spawn(const std::vector<std::string> &extra) {
    std::vector<std::string> args = {std::string(KOV_BINARY_DIR) + "/kovhost",
                                     "--site",
                                     site().string(),
                                     "--data",
                                     data().string(),
                                     "--port",
                                     "0",
                                     "--module",
                                     KOV_LIBRARY_PATH};
    if (onPostgres()) {
      args.push_back("--database");
      args.push_back(databaseAddress());
    }
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ++starts_;
    const std::string out = outPath().string();
    const std::string err = errPath().string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      pid_ = -1;
      return false;
    }
    return true;
  }

 public:
  // SIGTERM and wait; the exit status (of the last run, when it has
  // stopped already; -1 when it never ran).
  int stop() {
    if (pid_ <= 0) return lastExit_;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    lastExit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return lastExit_;
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string origin() const { return "http://" + host(); }
  // The password the first start printed (a later start prints none).
  const std::string &adminPassword() const { return adminPassword_; }
  std::string output() const { return ReadWholeFile(outPath()); }
  std::string errors() const { return ReadWholeFile(errPath()); }

  httplib::Client client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(30, 0);
    // Forms come from the site's own pages, as a browser's do; a test of
    // another origin sends its own Origin header, which wins.
    client.set_default_headers({{"Origin", origin()}});
    return client;
  }

 private:
  std::filesystem::path outPath() const {
    return root_ / ("stdout." + std::to_string(starts_) + ".txt");
  }
  std::filesystem::path errPath() const {
    return root_ / ("stderr." + std::to_string(starts_) + ".txt");
  }

  std::filesystem::path root_;
  pid_t pid_ = -1;
  int port_ = 0;
  int starts_ = 0;
  int lastExit_ = -1;
  std::string adminPassword_;
  std::string postgresAddress_;
};

}  // namespace kovtest

#endif  // KOV_TESTS_SERVER_KOVHOST_PROCESS_H
