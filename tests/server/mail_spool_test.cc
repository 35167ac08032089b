// The spool's files: written whole or not at all, claimed by one worker
// only, and read back as they were written.
#include "app/delivery/mail_spool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/delivery/durable_file.h"
#include "kovhost_process.h"

namespace {

namespace fs = std::filesystem;
using kovhost::MailSpool;
using kovhost::SpooledMail;

class SpoolFolder : public ::testing::Test {
 protected:
  SpoolFolder()
      : root_(fs::temp_directory_path() /
              ("mail_spool_test." + std::to_string(getpid()) + "." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~SpoolFolder() override { fs::remove_all(root_); }

  static SpooledMail Mail(const std::string &order) {
    SpooledMail mail;
    mail.orderNumber = order;
    mail.mailServer = "127.0.0.1:25";
    mail.envelopeFrom = "web@shop.example";
    mail.recipients = {"orders@shop.example", "copy@shop.example"};
    mail.bcc = {"copy@shop.example"};
    mail.spooledAt = 1000;
    mail.nextTry = 1000;
    mail.text = "Subject: Order\r\n\r\nline one\r\n\r\nKey: not a header\r\n";
    return mail;
  }

  fs::path root_;
};

TEST_F(SpoolFolder, AMailReadsBackAsWrittenAndLeavesNoTemporaryFile) {
  MailSpool spool((root_ / "spool").string());
  std::string error;
  ASSERT_TRUE(spool.prepare(&error)) << error;
  SpooledMail mail = Mail("A-17");
  mail.lastError = "line\r\nbreak";  // a header of one line, whatever the error said
  std::string name;
  ASSERT_TRUE(spool.add(mail, &name, &error)) << error;
  EXPECT_EQ(name.rfind("oA-17_", 0), 0u) << name;
  const std::vector<fs::path> files = kovtest::WaitForFiles(root_ / "spool" / "new", 1);
  ASSERT_EQ(files.size(), 1u);
  std::error_code ec;
  size_t entries = 0;
  for (auto it = fs::directory_iterator(root_ / "spool" / "new"); it != fs::directory_iterator();
       ++it) {
    ++entries;  // hidden temporary files included
  }
  EXPECT_EQ(entries, 1u);

  ASSERT_TRUE(spool.claim(name));
  SpooledMail back;
  ASSERT_TRUE(spool.readClaimed(name, &back, &error)) << error;
  EXPECT_EQ(back.text, mail.text);
  EXPECT_EQ(back.recipients, mail.recipients);
  EXPECT_EQ(back.bcc, mail.bcc);
  EXPECT_EQ(back.orderNumber, "A-17");
  EXPECT_EQ(back.lastError, "line  break");
  EXPECT_TRUE(spool.holdsOrder("A-17"));
  EXPECT_FALSE(spool.holdsOrder("A-1"));
  EXPECT_FALSE(spool.holdsOrder("A-17", name));
  ASSERT_TRUE(spool.finish(name, &error)) << error;
  EXPECT_FALSE(spool.holdsOrder("A-17"));
}

TEST_F(SpoolFolder, AnOrderNumberCannotLeadTheNameOutOfTheSpool) {
  MailSpool spool((root_ / "spool").string());
  std::string error;
  ASSERT_TRUE(spool.prepare(&error)) << error;
  std::string name;
  ASSERT_TRUE(spool.add(Mail("../../etc/x"), &name, &error)) << error;
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_EQ(name.find(".."), std::string::npos) << name;
}

TEST_F(SpoolFolder, AFolderThatCannotBeWrittenFailsWithTheReasonAndKeepsNothing) {
  // A file where the folder should be: refused even to root, which
  // permissions would not stop.
  MailSpool spool((root_ / "spool").string());
  std::string error;
  ASSERT_TRUE(spool.prepare(&error)) << error;
  fs::remove_all(root_ / "spool" / "new");
  kovtest::WriteWholeFile(root_ / "spool" / "new", "not a folder");
  std::string name;
  EXPECT_FALSE(spool.add(Mail("B-1"), &name, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_TRUE(spool.waiting().empty());

  EXPECT_FALSE(kovhost::WriteFileDurably((root_ / "missing").string(), "x", "text", &error));
  EXPECT_FALSE(fs::exists(root_ / "missing" / "x"));
}

TEST_F(SpoolFolder, ADurableWriteReplacesTheWholeFile) {
  std::string error;
  ASSERT_TRUE(kovhost::WriteFileDurably(root_.string(), "order.txt", "a long first text", &error));
  ASSERT_TRUE(kovhost::WriteFileDurably(root_.string(), "order.txt", "short", &error));
  EXPECT_EQ(kovtest::ReadWholeFile(root_ / "order.txt"), "short");
  ASSERT_TRUE(kovhost::AppendFileDurably((root_ / "order.txt").string(), "+more", &error));
  EXPECT_EQ(kovtest::ReadWholeFile(root_ / "order.txt"), "short+more");
}

TEST_F(SpoolFolder, OfManyClaimersExactlyOneGetsEachMail) {
  MailSpool spool((root_ / "spool").string());
  std::string error;
  ASSERT_TRUE(spool.prepare(&error)) << error;
  std::vector<std::string> names(20);
  for (std::string &name : names) ASSERT_TRUE(spool.add(Mail("C-1"), &name, &error)) << error;
  std::atomic<int> claims{0};
  std::vector<std::thread> claimers;
  for (int t = 0; t < 4; ++t) {
    claimers.emplace_back([&] {
      MailSpool own((root_ / "spool").string());  // as another host would
      for (const std::string &name : names) claims += own.claim(name) ? 1 : 0;
    });
  }
  for (std::thread &claimer : claimers) claimer.join();
  EXPECT_EQ(claims.load(), 20);
}

TEST_F(SpoolFolder, OnlyClaimsOlderThanTheLeaseGoBack) {
  MailSpool spool((root_ / "spool").string());
  std::string error;
  ASSERT_TRUE(spool.prepare(&error)) << error;
  std::string name;
  ASSERT_TRUE(spool.add(Mail("D-1"), &name, &error)) << error;
  ASSERT_TRUE(spool.claim(name));
  const int64_t now = time(nullptr);
  EXPECT_EQ(spool.recoverStaleClaims(now, 600), 0);
  EXPECT_TRUE(spool.waiting().empty());
  EXPECT_EQ(spool.recoverStaleClaims(now + 601, 600), 1);
  EXPECT_EQ(spool.waiting(), std::vector<std::string>{name});
}

}  // namespace
