// Debian's aiosmtpd (tests/server/smtp_sink.py) on a free loopback port for
// a test: every mail it is given lands in a folder as N.eml, after the
// envelope's X-Envelope-From and X-Envelope-To lines.
//
//   kovtest::SmtpSinkProcess smtp(server.root() / "mail");
//   ASSERT_TRUE(smtp.ready());
//   ... a page with mailServer="127.0.0.1:<smtp.port()>" ...
//   std::vector<std::string> mails = smtp.mails(2);
#ifndef KOV_TESTS_SERVER_SMTP_SINK_PROCESS_H
#define KOV_TESTS_SERVER_SMTP_SINK_PROCESS_H

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kovhost_process.h"

namespace kovtest {

// A port nothing listens on just now (the sink takes it a moment later).
inline int FreeLoopbackPort() {
  // The port field stays zero from the initializer, which asks the kernel to choose any free port.
  // getsockname then reads the chosen number back into the same struct, and closing the probe lets
  // the sink bind to it.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = ::bind(probe, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
                     ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size) == 0;
  ::close(probe);
  // The port comes back in network byte order. A failed socket, bind or getsockname gives 0.
  return bound ? ntohs(address.sin_port) : 0;
}

class SmtpSinkProcess {
 public:
  explicit SmtpSinkProcess(const std::filesystem::path &folder)
      : folder_(folder), port_(FreeLoopbackPort()) {
    std::filesystem::create_directories(folder_);
    // The log shares the folder with the mails; mails() passes over it because its extension is
    // not .eml.
    const std::string log = (folder_ / "server.log").string();
    std::vector<std::string> args = {"/usr/bin/python3",
                                     KOV_SOURCE_DIR "/tests/server/smtp_sink.py",
                                     std::to_string(port_), folder_.string()};
    // The pointers lead into the strings of args, so args must stay unchanged until posix_spawn
    // has returned.
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // O_TRUNC empties a log left by an earlier run in the same folder, whose "ready" would
    // otherwise end the wait below at once.
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // posix_spawn returns an error number instead of setting errno. On failure pid_ goes back to
    // -1, which skips both the wait below and the kill in the destructor.
    if (posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ > 0 && !ready_ && std::chrono::steady_clock::now() < deadline) {
      ready_ = ReadWholeFile(log).find("ready") != std::string::npos;
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~SmtpSinkProcess() {
    // The test matters: kill with pid -1 would signal every process this user may signal. waitpid
    // then reaps the child, so the sink has ended when the destructor returns.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // A copy would terminate and wait for the same child a second time.
  SmtpSinkProcess(const SmtpSinkProcess &) = delete;
  SmtpSinkProcess &operator=(const SmtpSinkProcess &) = delete;

  bool ready() const { return ready_; }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // The mails received in the order they came, waiting up to `seconds`
  // for at least `count`.
  std::vector<std::string> mails(size_t count, int seconds = 15) const {
    std::vector<std::string> texts;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      // The number comes first in the pair so that sorting is numeric: 10.eml follows 9.eml, where
      // sorting by name would put it before 2.eml.
      std::vector<std::pair<int, std::filesystem::path>> files;
      for (const auto &entry : std::filesystem::directory_iterator(folder_)) {
        if (entry.path().extension() == ".eml") {
          files.emplace_back(std::stoi(entry.path().stem().string()), entry.path());
        }
      }
      // The deadline is tested after the folder has been listed, so even with zero seconds the
      // folder is read once. On a timeout the caller gets fewer mails than it asked for, not an
      // error.
      if (files.size() >= count || std::chrono::steady_clock::now() >= deadline) {
        std::sort(files.begin(), files.end());
        for (const auto &file : files) texts.push_back(ReadWholeFile(file.second));
        return texts;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  std::filesystem::path folder_;
  int port_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

}  // namespace kovtest

#endif  // KOV_TESTS_SERVER_SMTP_SINK_PROCESS_H
