// A process of this machine for a spool claim to belong to: running, or
// killed and left unreaped (a zombie), or killed and reaped.
#ifndef KOV_TESTS_SERVER_CHILD_PROCESS_H
#define KOV_TESTS_SERVER_CHILD_PROCESS_H

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "app/delivery/spool_claimer.h"
#include "kovhost_process.h"

namespace kovtest {

class ChildProcess {
 public:
  ChildProcess() {
    char sleep[] = "sleep";
    char seconds[] = "60";
    char *argv[] = {sleep, seconds, nullptr};
    EXPECT_EQ(posix_spawnp(&pid_, "sleep", nullptr, nullptr, argv, environ), 0);
    EXPECT_TRUE(kovhost::SpoolClaimer::OfProcess(pid_, &claimer_));
  }
  ~ChildProcess() { reap(); }
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  const kovhost::SpoolClaimer &claimer() const { return claimer_; }
  // Killed and not waited for: a zombie until reaped.
  void kill() {
    ::kill(pid_, SIGKILL);
    for (int wait = 0; wait < 500 && ReadState() != 'Z'; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void reap() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  char ReadState() const {
    const std::string stat = kovtest::ReadWholeFile("/proc/" + std::to_string(pid_) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
  }

  pid_t pid_ = -1;
  kovhost::SpoolClaimer claimer_;
};

}  // namespace kovtest

#endif  // KOV_TESTS_SERVER_CHILD_PROCESS_H
