// The delivery worker on a real spool folder with a transport and a ledger
// of the test's own and an injected clock: retries wait longer each time,
// two workers on one spool deliver each mail once, a dead worker's claims
// are delivered at once by live ones and a live one's never, a mail that
// found no room is delivered once there is room, and the order is marked.
#include "app/delivery/delivery_worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/delivery/order_reconciliation.h"
#include "child_process.h"
#include "kovhost_process.h"

namespace {

namespace fs = std::filesystem;
using kovhost::DeliveryWorker;
using kovhost::MailSpool;
using kovhost::SpooledMail;

// Each test puts mails into a spool folder on disk, through a worker's accept() or straight into a
// MailSpool, then drives delivery by calling runOnce() or by starting background threads. The
// outcome is read from three places: the texts FakeTransport recorded, the state FakeLedger holds
// for the order, and what is left in the spool. Time passes only when a test changes now_, while
// the polling loops use the real clock. Both fakes lock a mutex in every method, because several
// workers and the test thread use them at once.
class FakeTransport final : public kovhost::MailTransport {
 public:
  bool deliver(const SpooledMail &mail, const std::string &, std::string *error) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A refused mail is not recorded, so delivered() counts successes only. The error text set
    // here is what a test later looks for in the order's failure reason.
    if (down_) {
      *error = "connection refused";
      return false;
    }
    delivered_.push_back(mail.text);
    return true;
  }
  void setDown(bool down) {
    std::lock_guard<std::mutex> lock(mutex_);
    down_ = down;
  }
  // Returns a copy made under the lock, so a test can poll and sort it while workers are still
  // delivering.
  std::vector<std::string> delivered() {
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
  }

 private:
  std::mutex mutex_;
  bool down_ = false;
  std::vector<std::string> delivered_;
};

// Keeps one string per order number: one of the kovhost state constants or, after a failure, the
// reason text itself. A test can therefore read the reason back through state().
class FakeLedger final : public kovhost::OrderLedger {
 public:
  bool markDelivered(const std::string &number, std::string *) override {
    std::lock_guard<std::mutex> lock(mutex_);
    states_[number] = kovhost::kOrderDelivered;
    return true;
  }
  bool markFailed(const std::string &number, const std::string &reason, std::string *) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Delivered is final here: a failure reported afterwards does not replace it. A number not
    // seen before gets an empty state from operator[] and then the reason.
    if (states_[number] != kovhost::kOrderDelivered) states_[number] = reason;
    return true;
  }
  // The int64_t argument is ignored, so all orders in the taken state are returned, whatever value
  // the caller passes.
  bool takenOrders(int64_t, std::vector<std::string> *numbers, std::string *) override {
    std::lock_guard<std::mutex> lock(mutex_);
    numbers->clear();
    for (const auto &entry : states_) {
      if (entry.second == kovhost::kOrderTaken) numbers->push_back(entry.first);
    }
    return true;
  }
  // Succeeds without finding an order and leaves the LedgerOrder as it was.
  bool newestOrderOf(const std::string &, int64_t, kovhost::LedgerOrder *, bool *found,
                     std::string *) override {
    *found = false;
    return true;
  }
  void take(const std::string &number) {
    std::lock_guard<std::mutex> lock(mutex_);
    states_[number] = kovhost::kOrderTaken;
  }
  // Asking for an unknown number adds it with an empty state; takenOrders() does not list such an
  // entry.
  std::string state(const std::string &number) {
    std::lock_guard<std::mutex> lock(mutex_);
    return states_[number];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> states_;
};

class Worker : public ::testing::Test {
 protected:
  Worker()
      : root_(fs::temp_directory_path() /
              ("delivery_worker_test." + std::to_string(getpid()) + "." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        spool_((root_ / "spool").string()) {
    // Clears what an earlier run with the same process id and test name may have left. It has to
    // come before prepare(), or it would take away what prepare() sets up.
    fs::remove_all(root_);
    std::string error;
    EXPECT_TRUE(spool_.prepare(&error)) << error;
  }
  ~Worker() override { fs::remove_all(root_); }

  // The clock reads now_ through the fixture on each call, so a worker sees a change at once. now_
  // is atomic because started workers read it from their own threads.
  DeliveryWorker::Clock clock() {
    return [this] { return now_.load(); };
  }
  static SpooledMail Mail(const std::string &order, const std::string &text) {
    SpooledMail mail;
    mail.orderNumber = order;
    mail.envelopeFrom = "web@shop.example";
    mail.recipients = {"orders@shop.example"};
    mail.text = text;
    return mail;
  }

  // root_ must stay declared before spool_: members are initialised in this order and the spool's
  // path is built from root_.
  fs::path root_;
  MailSpool spool_;
  FakeTransport transport_;
  FakeLedger ledger_;
  std::atomic<int64_t> now_{1'000'000};
  DeliveryWorker::Log quiet_ = [](const std::string &) {};
};

TEST_F(Worker, RetriesWaitLongerEachTimeAndTheOrderIsMarkedWhenItGoes) {
  // The delay doubles from 30 seconds: attempt 7 gives 30 * 64 = 1920. Attempt 8 would give 3840
  // and is held at 3600, as is each later one checked here.
  const int64_t expected[] = {30, 60, 120, 240, 480, 960, 1920, 3600, 3600};
  for (int attempt = 1; attempt <= 9; ++attempt) {
    EXPECT_EQ(DeliveryWorker::RetryDelay(attempt), expected[attempt - 1]) << attempt;
  }
  DeliveryWorker worker(spool_, transport_, &ledger_, clock(), quiet_);
  ledger_.take("N1");
  transport_.setDown(true);
  std::string error;
  ASSERT_TRUE(worker.accept(Mail("N1", "order N1"), &error)) << error;
  EXPECT_EQ(worker.runOnce(), 0);  // tried, failed: due again in 30 s
  // The transport is up again before the clock moves, so the zero at 29 seconds can only come from
  // the wait, not from another refusal. One second more reaches the 30 and the mail goes.
  transport_.setDown(false);
  now_ += 29;
  EXPECT_EQ(worker.runOnce(), 0);
  EXPECT_EQ(ledger_.state("N1"), kovhost::kOrderTaken);
  now_ += 1;
  EXPECT_EQ(worker.runOnce(), 1);
  EXPECT_EQ(transport_.delivered(), std::vector<std::string>{"order N1"});
  EXPECT_EQ(ledger_.state("N1"), kovhost::kOrderDelivered);
  EXPECT_TRUE(spool_.waiting().empty());
  EXPECT_FALSE(spool_.holdsOrder("N1"));
}

TEST_F(Worker, AfterTwoDaysOfFailuresTheOrderIsMarkedAndTheMailKept) {
  DeliveryWorker worker(spool_, transport_, &ledger_, clock(), quiet_);
  ledger_.take("N2");
  transport_.setDown(true);
  std::string error;
  ASSERT_TRUE(worker.accept(Mail("N2", "order N2"), &error)) << error;
  int rounds = 0;
  // Each step is an hour, the longest retry delay, so the mail is due again in every round.
  // markFailed() replaces the taken state with the reason, which ends the loop; the limit of 200
  // ends it if that never happens.
  while (ledger_.state("N2") == kovhost::kOrderTaken && rounds < 200) {
    (void)worker.runOnce();
    now_ += 3600;
    ++rounds;
  }
  // At least a day of tries, hourly at the end.
  EXPECT_GE(rounds, 24);
  EXPECT_NE(ledger_.state("N2").find("connection refused"), std::string::npos)
      << ledger_.state("N2");
  // Giving up takes the mail out of the waiting ones but does not delete it: it is the one file in
  // the failed folder.
  EXPECT_TRUE(spool_.waiting().empty());
  EXPECT_EQ(kovtest::WaitForFiles(root_ / "spool" / "failed", 1).size(), 1u);
}

TEST_F(Worker, TwoWorkersOnOneSpoolDeliverEachMailOnce) {
  DeliveryWorker first(spool_, transport_, &ledger_, clock(), quiet_);
  MailSpool sameFolder((root_ / "spool").string());  // another host's view of it
  DeliveryWorker second(sameFolder, transport_, &ledger_, clock(), quiet_);
  first.start(5);
  second.start(5);
  std::vector<std::thread> pages;
  // Four threads hand in 25 mails each, 100 in all; even threads use the first worker and odd ones
  // the second. Each text is its order number, so a mail delivered twice shows up as a repeated
  // string.
  for (int t = 0; t < 4; ++t) {
    pages.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string number = "P" + std::to_string(t) + "-" + std::to_string(i);
        std::string error;
        EXPECT_TRUE((t % 2 == 0 ? first : second).accept(Mail(number, number), &error)) << error;
      }
    });
  }
  for (std::thread &page : pages) page.join();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (transport_.delivered().size() < 100 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The loop ends once the transport has 100 mails, which can be before the last order is marked.
  // Both workers are stopped before the list and the ledger are read.
  first.stop();
  second.stop();
  std::vector<std::string> delivered = transport_.delivered();
  std::sort(delivered.begin(), delivered.end());
  EXPECT_EQ(delivered.size(), 100u);
  // After sorting, equal texts are neighbours. The count alone would miss one mail lost and
  // another sent twice.
  EXPECT_EQ(std::adjacent_find(delivered.begin(), delivered.end()), delivered.end());
  EXPECT_EQ(ledger_.state("P3-24"), kovhost::kOrderDelivered);
}

// A host killed with mails claimed, beside live workers sharing the spool
// (the same machine): its claims go out at once, each once, while a claim
// of a worker still running stays its own until that worker is gone. The
// clock stands still, so no lease ever runs out.
TEST_F(Worker, ADeadWorkersClaimsGoOutAtOnceEachOnceAndALiveOnesStayItsOwn) {
  const std::string folder = (root_ / "spool").string();
  kovtest::ChildProcess dead;
  kovtest::ChildProcess alive;
  // This process is gone before any claim is made in its name, while the other one runs until its
  // own reap() further down. The claimer given to each MailSpool ties its claims to that process.
  dead.reap();
  MailSpool deadHost(folder, dead.claimer());
  MailSpool liveHost(folder, alive.claimer());
  std::string error;
  for (int i = 0; i < 30; ++i) {
    std::string name;
    std::string claim;
    const std::string number = "D-" + std::to_string(i);
    ASSERT_TRUE(deadHost.add(Mail(number, number), &name, &error)) << error;
    // Numbers divisible by 3 stay unclaimed: 10 mails simply wait and 20 are claimed by the dead
    // process, so the workers meet both kinds.
    if (i % 3 != 0) {
      ASSERT_TRUE(deadHost.claim(name, now_, &claim));
    }
  }
  std::string held;
  std::string heldClaim;
  ASSERT_TRUE(liveHost.add(Mail("L-1", "L-1"), &held, &error)) << error;
  ASSERT_TRUE(liveHost.claim(held, now_, &heldClaim));

  // The unique_ptrs keep each MailSpool at a fixed address while the vector grows. views is
  // declared before workers and so destroyed after them, which keeps a worker's spool alive as
  // long as the worker.
  std::vector<std::unique_ptr<MailSpool>> views;
  std::vector<std::unique_ptr<DeliveryWorker>> workers;
  for (int w = 0; w < 3; ++w) {
    views.push_back(std::make_unique<MailSpool>(folder));
    workers.push_back(
        std::make_unique<DeliveryWorker>(*views.back(), transport_, &ledger_, clock(), quiet_));
    workers.back()->start(5);
  }
  // Returns quietly after 20 seconds even if the count was not reached; the checks after each call
  // are what fail then.
  auto waitFor = [this](size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (transport_.delivered().size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  waitFor(30);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // rounds enough to take L-1 too
  std::vector<std::string> delivered = transport_.delivered();
  // Exactly the 30 D- mails: a 31st would be L-1 or a duplicate.
  EXPECT_EQ(delivered.size(), 30u);
  EXPECT_EQ(std::count(delivered.begin(), delivered.end(), "L-1"), 0);
  EXPECT_TRUE(fs::exists(root_ / "spool" / "claimed" / heldClaim));

  alive.reap();
  waitFor(31);
  for (auto &worker : workers) worker->stop();
  delivered = transport_.delivered();
  std::sort(delivered.begin(), delivered.end());
  EXPECT_EQ(delivered.size(), 31u);
  EXPECT_EQ(std::adjacent_find(delivered.begin(), delivered.end()), delivered.end());
  EXPECT_TRUE(std::binary_search(delivered.begin(), delivered.end(), "L-1"));
  EXPECT_TRUE(kovtest::WaitForFiles(root_ / "spool" / "claimed", 1, 0).empty());
}

// The worker died after the mail server took the mail and before the
// ledger was told: the start finds the mail sent, marks the order and sends
// nothing again (reconciliation does not take it for an order never spooled).
TEST_F(Worker, AMailSentByAWorkerThatDiedBeforeTellingItsOrderIsMarkedAndNotSentAgain) {
  ledger_.take("S1");
  kovtest::ChildProcess died;
  MailSpool deadHost((root_ / "spool").string(), died.claimer());
  std::string name;
  std::string claim;
  std::string error;
  ASSERT_TRUE(deadHost.add(Mail("S1", "order S1"), &name, &error)) << error;
  ASSERT_TRUE(deadHost.claim(name, now_, &claim));
  // This is the point of death: the spool records the mail as sent while the ledger still has S1
  // as taken.
  ASSERT_TRUE(deadHost.markSent(claim, &error)) << error;
  died.reap();
  // No mail is left to deliver for S1, so the spool does not hold the order, yet the sent record
  // means it still knows it. That difference keeps reconciliation from marking it below.
  EXPECT_FALSE(spool_.holdsOrder("S1"));
  EXPECT_TRUE(spool_.knowsOrder("S1"));

  kovhost::Reconciliation result;
  ASSERT_TRUE(kovhost::ReconcileOrders(spool_, ledger_, now_, 0, quiet_, &result, &error)) << error;
  EXPECT_EQ(result.marked, 0);
  EXPECT_EQ(ledger_.state("S1"), kovhost::kOrderTaken);
  DeliveryWorker worker(spool_, transport_, &ledger_, clock(), quiet_);
  // The round returns 0 because it delivers nothing, but it still marks the order from the sent
  // record and then clears that record.
  EXPECT_EQ(worker.runOnce(), 0);
  EXPECT_EQ(ledger_.state("S1"), kovhost::kOrderDelivered);
  EXPECT_TRUE(transport_.delivered().empty());
  EXPECT_TRUE(spool_.sent().empty());
  EXPECT_FALSE(spool_.knowsOrder("S1"));
}

TEST_F(Worker, AMailThatFoundNoRoomIsDeliveredOnceThereIsRoom) {
  DeliveryWorker worker(spool_, transport_, &ledger_, clock(), quiet_);
  ledger_.take("N3");
  // A plain file takes the place of the folder for new mails, so nothing can be written into it.
  fs::remove_all(root_ / "spool" / "new");
  kovtest::WriteWholeFile(root_ / "spool" / "new", "in the way");
  std::string error;
  // A false result does not mean the mail is lost: the worker keeps it in memory, and a round that
  // still finds no room leaves it there.
  EXPECT_FALSE(worker.accept(Mail("N3", "order N3"), &error));
  EXPECT_EQ(worker.heldInMemory(), 1u);
  EXPECT_EQ(worker.runOnce(), 0);
  EXPECT_EQ(worker.heldInMemory(), 1u);
  // Only the file is removed and the folder is not put back, yet the next round delivers. The
  // clock has not moved either, so the mail had no retry delay to wait out.
  fs::remove(root_ / "spool" / "new");  // room again
  EXPECT_EQ(worker.runOnce(), 1);
  EXPECT_EQ(worker.heldInMemory(), 0u);
  EXPECT_EQ(transport_.delivered(), std::vector<std::string>{"order N3"});
  EXPECT_EQ(ledger_.state("N3"), kovhost::kOrderDelivered);
}

TEST_F(Worker, AStartDeliversWhatWaitsAndMarksTakenOrdersWithNothingSpooled) {
  ledger_.take("SPOOLED");
  ledger_.take("LOST");
  {
    // The previous run: the mail spooled, the server gone before it went.
    transport_.setDown(true);
    // The inner scope destroys this worker before reconciliation, leaving only the spool folder
    // and the ledger to carry over to the next one.
    DeliveryWorker before(spool_, transport_, &ledger_, clock(), quiet_);
    std::string error;
    ASSERT_TRUE(before.accept(Mail("SPOOLED", "order SPOOLED"), &error)) << error;
    (void)before.runOnce();  // failed: its next try is 30 s away
  }
  transport_.setDown(false);
  kovhost::Reconciliation result;
  std::string error;
  ASSERT_TRUE(kovhost::ReconcileOrders(spool_, ledger_, now_, 120, quiet_, &result, &error))
      << error;
  // SPOOLED still has its mail and is counted as waiting; LOST has none and gets the reason as its
  // state.
  EXPECT_EQ(result.waiting, 1);
  EXPECT_EQ(result.marked, 1);
  EXPECT_EQ(ledger_.state("LOST"), kovhost::kNothingSpooledReason);
  // The first round after a start does not wait for the mail's next try.
  DeliveryWorker after(spool_, transport_, &ledger_, clock(), quiet_);
  EXPECT_EQ(after.runOnce(), 1);
  EXPECT_EQ(after.runOnce(), 0);
  EXPECT_EQ(ledger_.state("SPOOLED"), kovhost::kOrderDelivered);
  EXPECT_EQ(transport_.delivered().size(), 1u);
}

}  // namespace
