// The checkout journal's entries: a request reads back byte for byte, what
// the shopper typed is not on the disk in the clear, an entry under another
// key or cut is set aside, and a dead writer's entry is taken over once, at
// once on this machine and after the lease from elsewhere, while a live
// writer keeps its own.
#include "app/delivery/checkout_journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "child_process.h"
#include "kovhost_process.h"

namespace {

namespace fs = std::filesystem;
using kovhost::CheckoutJournal;
using kovhost::JournaledRequest;

constexpr char kKey[] = "00112233445566778899aabbccddeeff";

// Each test gets a spool folder of its own: the process id and the test's name are part of its
// path, so tests run side by side do not see one another's entries.
class Journal : public ::testing::Test {
 protected:
  Journal()
      : root_(fs::temp_directory_path() /
              ("checkout_journal_test." + std::to_string(getpid()) + "." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // An earlier process with the same id may have left a folder behind; removing a path that does
    // not exist is no error.
    fs::remove_all(root_);
  }
  ~Journal() override { fs::remove_all(root_); }

  static JournaledRequest Request(const std::string &name) {
    JournaledRequest request;
    request.method = "POST";
    request.target = "/checkout-send.html?kovToken=T1";
    request.path = "/checkout-send.html";
    request.version = "HTTP/1.1";
    request.remoteAddress = "127.0.0.1";
    request.receivedAt = 1'700'000'000;
    request.headers = {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:8080"}};
    // Values that a text format could trip over: the odd one is 8 bytes with a colon, a line break
    // and a zero byte, so it needs its explicit length (a plain literal would end at the zero).
    // The last pair has an empty name and an empty value.
    request.form = {{"bNAME", name},
                    {"CCNUMBER", "4111111111111111"},
                    {"odd", std::string("1:2\r\n3\0x", 8)},
                    {"", ""}};
    return request;
  }
  std::string spool() const { return (root_ / "spool").string(); }
  fs::path pages() const { return root_ / "spool" / "pages"; }

  fs::path root_;
};

TEST_F(Journal, AnEntryReadsBackWholeAndKeepsTheShoppersTextOffTheDisk) {
  kovtest::ChildProcess writer;
  CheckoutJournal written(spool(), kKey, writer.claimer());
  std::string error;
  ASSERT_TRUE(written.prepare(&error)) << error;
  std::string entry;
  ASSERT_TRUE(written.open(Request("Ada Lovelace"), 1000, &entry, &error)) << error;
  const std::string onDisk = kovtest::ReadWholeFile(pages() / entry);
  EXPECT_EQ(onDisk.find("4111111111111111"), std::string::npos);
  EXPECT_EQ(onDisk.find("Lovelace"), std::string::npos);
  // The entry will be 1 second old against a lease of 600, so it can be taken only because its
  // writer is gone; the child must be reaped before the reader looks.
  writer.reap();

  CheckoutJournal reader(spool(), kKey);
  std::vector<std::string> problems;
  std::vector<CheckoutJournal::Taken> taken = reader.takeAbandoned(1001, 600, &problems);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(problems.empty());
  const JournaledRequest expected = Request("Ada Lovelace");
  const JournaledRequest &back = taken[0].request;
  EXPECT_EQ(back.target, expected.target);
  EXPECT_EQ(back.path, expected.path);
  EXPECT_EQ(back.receivedAt, expected.receivedAt);
  EXPECT_EQ(back.headers, expected.headers);
  EXPECT_EQ(back.form, expected.form);
  reader.close(taken[0].entry);
  EXPECT_TRUE(kovtest::WaitForFiles(pages(), 1, 0).empty());
}

TEST_F(Journal, AnEntryUnderAnotherKeyOrCutIsSetAsideWithTheReason) {
  kovtest::ChildProcess writer;
  CheckoutJournal written(spool(), kKey, writer.claimer());
  std::string error;
  ASSERT_TRUE(written.prepare(&error)) << error;
  std::string other;
  std::string cut;
  ASSERT_TRUE(written.open(Request("A"), 1000, &other, &error)) << error;
  ASSERT_TRUE(written.open(Request("B"), 1000, &cut, &error)) << error;
  const std::string text = kovtest::ReadWholeFile(pages() / cut);
  // Only the last byte goes, so the beginning of the entry is as it was written.
  kovtest::WriteWholeFile(pages() / cut, text.substr(0, text.size() - 1));
  writer.reap();

  CheckoutJournal reader(spool(), "ffeeddccbbaa99887766554433221100");
  std::vector<std::string> problems;
  EXPECT_TRUE(reader.takeAbandoned(1001, 600, &problems).empty());
  EXPECT_EQ(problems.size(), 2u);
  EXPECT_EQ(kovtest::WaitForFiles(pages() / "unreadable", 2).size(), 2u);
}

TEST_F(Journal, ADeadWritersEntryIsTakenOverOnceALiveOnesNeverAForeignOneAfterTheLease) {
  kovtest::ChildProcess dead;
  kovtest::ChildProcess alive;
  const kovhost::SpoolClaimer &self = kovhost::SpoolClaimer::Self();
  // The foreign claimer shares host, process id and start with this running process and differs in
  // the second argument alone. That must be enough for the lease, and not the state of the
  // process, to decide over its entries.
  const kovhost::SpoolClaimer foreign(self.host(), "0123456789abcdef-1", self.pid(), self.start());
  std::string error;
  std::string entry;
  for (const kovhost::SpoolClaimer *writer : {&dead.claimer(), &alive.claimer(), &foreign}) {
    CheckoutJournal journal(spool(), kKey, *writer);
    ASSERT_TRUE(journal.prepare(&error)) << error;
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(journal.open(Request("x"), 1000, &entry, &error)) << error;
    }
  }
  dead.reap();
  // Four hosts of this machine look at once: the dead writer's ten entries
  // go, each to one of them.
  std::atomic<int> taken{0};
  std::vector<std::thread> hosts;
  for (int h = 0; h < 4; ++h) {
    hosts.emplace_back([&] {
      CheckoutJournal journal(spool(), kKey);
      std::vector<std::string> problems;
      for (const CheckoutJournal::Taken &one : journal.takeAbandoned(1001, 600, &problems)) {
        ++taken;
        journal.close(one.entry);
      }
    });
  }
  for (std::thread &host : hosts) host.join();
  // The sum over the four threads: an entry handed to two of them would push it above 10.
  EXPECT_EQ(taken.load(), 10);
  CheckoutJournal journal(spool(), kKey);
  std::vector<std::string> problems;
  // Written at 1000 with a lease of 600, the foreign entries are 599 seconds old at 1599 and stay;
  // at 1600 they go. The live writer's ten stay both times.
  EXPECT_TRUE(journal.takeAbandoned(1599, 600, &problems).empty());
  EXPECT_EQ(journal.takeAbandoned(1600, 600, &problems).size(), 10u);  // the foreign ones
  alive.reap();
  // The foreign ten were taken above without being closed and now belong to this live process, so
  // this call gives the ten of the writer just reaped, not 20.
  EXPECT_EQ(journal.takeAbandoned(1600, 600, &problems).size(), 10u);
  EXPECT_TRUE(problems.empty());
}

}  // namespace
