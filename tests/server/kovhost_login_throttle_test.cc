// Guessing the administrator's password: each failure makes the client and
// the user wait before their next password is checked (1 s, doubling, capped),
// a burst of attempts locks them out, an unknown user costs as much as a
// known one, and every failure is logged.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/admin/admin_access.h"
#include "app/admin/login_throttle.h"
#include "kovhost_process.h"
#include "raw_http.h"

namespace {

using kovhost::LoginPolicy;
using kovhost::LoginThrottle;
using kovtest::KovhostProcess;
using namespace std::chrono_literals;

// A throttle on a clock the test moves.
class ThrottleTest : public ::testing::Test {
 protected:
  ThrottleTest() : throttle(LoginPolicy(), [this] { return now; }) {}
  LoginThrottle::Clock::time_point now = LoginThrottle::Clock::time_point() + 1000h;
  LoginThrottle throttle;
};

TEST_F(ThrottleTest, EachFailureDoublesTheWaitUpToTheCap) {
  EXPECT_EQ(throttle.admit("192.0.2.1", "admin"), 0);
  const long long expected[] = {1, 2, 4, 8, 16, 32, 60, 60};
  for (long long wait : expected) {
    EXPECT_EQ(throttle.recordFailure("192.0.2.1", "admin"), wait);
    now += std::chrono::seconds(wait) - 1ms;
    EXPECT_EQ(throttle.admit("192.0.2.1", "admin"), 1) << "just before " << wait;
    now += 1ms;
    EXPECT_EQ(throttle.admit("192.0.2.1", "admin"), 0) << "after " << wait;
  }
  throttle.recordSuccess("192.0.2.1", "admin");
  EXPECT_EQ(throttle.recordFailure("192.0.2.1", "admin"), 1);
}

TEST_F(ThrottleTest, TheAddressAndTheUserWaitEachOnTheirOwn) {
  throttle.recordFailure("192.0.2.1", "admin");
  EXPECT_EQ(throttle.admit("192.0.2.2", "admin"), 1);   // same user, another address
  EXPECT_EQ(throttle.admit("192.0.2.1", "nobody"), 1);  // same address, another user
  EXPECT_EQ(throttle.admit("192.0.2.2", "nobody"), 0);
  // A user that does not exist is held back like one that does.
  throttle.recordFailure("192.0.2.3", "nobody-at-all");
  EXPECT_EQ(throttle.admit("192.0.2.4", "nobody-at-all"), 1);
}

TEST_F(ThrottleTest, ABurstOfRefusedAttemptsLocksOut) {
  throttle.recordFailure("192.0.2.9", "admin");
  // Attempts that ignore the wait: the twentieth attempt in a minute locks.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(throttle.admit("192.0.2.9", "admin"), 1) << i;
  EXPECT_EQ(throttle.admit("192.0.2.9", "admin"), 15 * 60);
  now += 10min;
  EXPECT_EQ(throttle.admit("192.0.2.9", "admin"), 5 * 60);
  EXPECT_EQ(throttle.admit("192.0.2.10", "admin"), 5 * 60);  // the user is locked too
  now += 6min;
  EXPECT_EQ(throttle.admit("192.0.2.10", "admin"), 0);
}

TEST_F(ThrottleTest, AQuietHourForgetsAndTheTableStaysBounded) {
  for (int i = 0; i < 5; ++i) {
    throttle.recordFailure("192.0.2.1", "admin");
    now += 2min;
  }
  now += 1h;
  EXPECT_EQ(throttle.recordFailure("192.0.2.1", "admin"), 1);

  LoginPolicy small;
  small.maximumEntries = 4;
  LoginThrottle bounded(small, [this] { return now; });
  bounded.recordFailure("192.0.2.1", "admin");  // two entries, both waiting
  now += 2s;                                    // no longer waiting
  bounded.recordFailure("192.0.2.2", "u2");
  for (int i = 3; i < 50; ++i) {
    bounded.recordFailure("192.0.2." + std::to_string(i), "u" + std::to_string(i));
  }
  // The newest still wait; the oldest made room.
  EXPECT_EQ(bounded.admit("192.0.2.49", "x"), 1);
  EXPECT_EQ(bounded.admit("192.0.2.1", "y"), 0);
}

TEST(LoginThrottle, ManyThreadsAtOnce) {
  LoginThrottle throttle;
  std::atomic<long long> refused{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &throttle, &refused] {
      for (int i = 0; i < 500; ++i) {
        const std::string address = "198.51.100." + std::to_string((t * 500 + i) % 50);
        if (throttle.admit(address, "admin") > 0) {
          ++refused;
        } else if (i % 3 == 0) {
          throttle.recordSuccess(address, "admin");
        } else {
          throttle.recordFailure(address, "admin");
        }
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_GT(refused.load(), 0);
}

std::string Basic(const std::string &user, const std::string &password) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string in = user + ":" + password;
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < in.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? kAlphabet[v & 63] : '=';
  }
  return "Basic " + out;
}

// An answer to an admin page from `source` with those credentials.
std::string AdminPage(const KovhostProcess &server, const std::string &source,
                      const std::string &user, const std::string &password) {
  kovtest::RawConnection connection(source);
  if (!connection.connectTo(server.port())) return "cannot connect";
  connection.send("GET /admin/index.html HTTP/1.1\r\nHost: " + server.host() +
                  "\r\nAuthorization: " + Basic(user, password) + "\r\nConnection: close\r\n\r\n");
  return connection.receiveAll();
}

TEST(LoginBackOff, FailedLoginsMakeTheNextCheckWait) {
  KovhostProcess server;
  server.writeSite("admin/index.html", "<p>owner</p>");
  ASSERT_TRUE(server.start());
  const std::string password = server.adminPassword();
  ASSERT_FALSE(password.empty());

  EXPECT_EQ(kovtest::StatusOf(AdminPage(server, "127.0.0.2", "admin", "guess1")), 401);
  // Even the right password is not checked while the wait lasts: a guesser
  // learns nothing from it, from this address or any other.
  for (const char *source : {"127.0.0.2", "127.0.0.3"}) {
    const std::string refused = AdminPage(server, source, "admin", password);
    EXPECT_EQ(kovtest::StatusOf(refused), 429) << source << refused;
    EXPECT_NE(refused.find("Retry-After: 1\r\n"), std::string::npos) << refused;
  }
  // Another user from another address is checked as usual.
  EXPECT_EQ(kovtest::StatusOf(AdminPage(server, "127.0.0.4", "clerk", "guess")), 401);

  std::this_thread::sleep_for(1100ms);
  const std::string admitted = AdminPage(server, "127.0.0.2", "admin", password);
  EXPECT_EQ(kovtest::StatusOf(admitted), 200) << admitted;
  EXPECT_NE(admitted.find("<p>owner</p>"), std::string::npos);
  // The success cleared the user: a new failure waits 1 s again, not 2.
  const std::string again = AdminPage(server, "127.0.0.5", "admin", "guess2");
  EXPECT_EQ(kovtest::StatusOf(again), 401);
  EXPECT_NE(AdminPage(server, "127.0.0.5", "admin", "guess3").find("Retry-After: 1\r\n"),
            std::string::npos);

  EXPECT_EQ(server.stop(), 0);
  const std::string log = server.errors();
  EXPECT_NE(log.find("admin login failed for user \"admin\" from 127.0.0.2; next check in 1 s"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("admin login failed for user \"clerk\" from 127.0.0.4"), std::string::npos);
  EXPECT_NE(log.find("admin login refused unchecked for user \"admin\" from 127.0.0.3"),
            std::string::npos);
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(log.find("guess1"), std::string::npos);
}

TEST(LoginBackOff, ABurstLocksOutEvenTheRightPassword) {
  KovhostProcess server;
  server.writeSite("admin/index.html", "<p>owner</p>");
  ASSERT_TRUE(server.start());
  for (int i = 0; i < 25; ++i) AdminPage(server, "127.0.0.6", "admin", "guess" + std::to_string(i));
  std::this_thread::sleep_for(1100ms);
  const std::string locked = AdminPage(server, "127.0.0.7", "admin", server.adminPassword());
  EXPECT_EQ(kovtest::StatusOf(locked), 429) << locked;
  EXPECT_NE(locked.find("Retry-After: 89"), std::string::npos) << locked;  // about 15 minutes
  EXPECT_EQ(server.stop(), 0);
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The time of a failure must not tell a guesser which user names exist.
TEST(LoginBackOff, AnUnknownUserCostsAsMuchAsAKnownOne) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kovhost_login_cost." + std::to_string(getpid()));
  std::filesystem::remove(file);
  kovhost::AdminAccess access;
  std::string password, error;
  ASSERT_TRUE(access.loadOrCreate(file.string(), &password, &error)) << error;
  // The thread's own CPU time measures the hashing work done, whatever else
  // the machine is running; wall time would make this test fail under load.
  auto median = [&access](const std::string &user) {
    std::vector<double> samples;
    for (int i = 0; i < 5; ++i) {
      const double start = ThreadCpuSeconds();
      EXPECT_FALSE(access.verify(Basic(user, "wrong" + std::to_string(i))));
      samples.push_back(ThreadCpuSeconds() - start);
    }
    std::sort(samples.begin(), samples.end());
    return samples[2];
  };
  const double known = median("admin");
  const double unknown = median("no-such-user");
  EXPECT_GT(unknown, known * 0.5) << "known " << known << " s, unknown " << unknown << " s";
  EXPECT_TRUE(access.verify(Basic("admin", password)));
  std::filesystem::remove(file);
}

}  // namespace
