// The spool's files: written whole or not at all, claimed by one worker
// only, and read back as they were written; a claim whose holder died
// comes back at once when the holder ran here, after the lease when it ran
// elsewhere, and never while the holder is seen alive.
#include "app/delivery/mail_spool.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "app/delivery/durable_file.h"
#include "child_process.h"
#include "kovhost_process.h"

namespace {

namespace fs = std::filesystem;
using kovhost::MailSpool;
using kovhost::SpooledMail;

// Each test works in a scratch folder of its own and takes mails through a MailSpool: prepare
// makes the folders, add puts a mail in new/, claim moves it to claimed/ under one holder, and
// finish, release or giveUp ends the claim. The results are checked both through the spool's own
// answers and by looking at the folders on disk. Times are handed in as plain seconds, so a lease
// can run out without any waiting.
class SpoolFolder : public ::testing::Test {
 protected:
  // The process id and the test's name are both in the path, so tests run side by side in separate
  // processes do not share a spool.
  SpoolFolder()
      : root_(fs::temp_directory_path() /
              ("mail_spool_test." + std::to_string(getpid()) + "." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // A killed run leaves its folder behind, and a later process may get the same id; old mails
    // would upset the counts.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~SpoolFolder() override { fs::remove_all(root_); }

  // The text is chosen to be awkward to read back: it has a second blank line and then a line
  // shaped like a header, both of which belong to the body. The bcc address is among the
  // recipients too.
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
  // The underscore closes the order number within the name, so A-17 cannot be mistaken for a
  // longer number that starts the same way.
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

  std::string claim;
  ASSERT_TRUE(spool.claim(name, 1000, &claim));
  SpooledMail back;
  ASSERT_TRUE(spool.readClaimed(claim, &back, &error)) << error;
  EXPECT_EQ(back.text, mail.text);
  EXPECT_EQ(back.recipients, mail.recipients);
  EXPECT_EQ(back.bcc, mail.bcc);
  EXPECT_EQ(back.orderNumber, "A-17");
  // CR and LF each turn into one space, hence the two spaces between the words.
  EXPECT_EQ(back.lastError, "line  break");
  // The mail is claimed by now and gone from new/, so a claimed mail still counts as held. A-1 is
  // only the beginning of A-17 and must not match.
  EXPECT_TRUE(spool.holdsOrder("A-17"));
  EXPECT_FALSE(spool.holdsOrder("A-1"));
  // The second argument leaves one mail out of the search, by the name add gave it, even while it
  // is claimed. No other mail carries this order, so the answer is no.
  EXPECT_FALSE(spool.holdsOrder("A-17", name));
  ASSERT_TRUE(spool.finish(claim, &error)) << error;
  EXPECT_FALSE(spool.holdsOrder("A-17"));
}

TEST_F(SpoolFolder, AnOrderNumberCannotLeadTheNameOutOfTheSpool) {
  MailSpool spool((root_ / "spool").string());
  std::string error;
  ASSERT_TRUE(spool.prepare(&error)) << error;
  std::string name;
  // The order number becomes part of the file name, where a slash would lead into another folder.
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
  // The swap comes after prepare has succeeded, so that the failure falls in add.
  fs::remove_all(root_ / "spool" / "new");
  kovtest::WriteWholeFile(root_ / "spool" / "new", "not a folder");
  std::string name;
  EXPECT_FALSE(spool.add(Mail("B-1"), &name, &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  // With new/ not a folder, the list of waiting mails is empty.
  EXPECT_TRUE(spool.waiting().empty());

  // A missing folder is an error here; the write does not create it.
  EXPECT_FALSE(kovhost::WriteFileDurably((root_ / "missing").string(), "x", "text", &error));
  EXPECT_FALSE(fs::exists(root_ / "missing" / "x"));
}

TEST_F(SpoolFolder, ADurableWriteReplacesTheWholeFile) {
  std::string error;
  ASSERT_TRUE(kovhost::WriteFileDurably(root_.string(), "order.txt", "a long first text", &error));
  // The second text is shorter on purpose: writing over the old bytes in place would leave the
  // tail of the first one.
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
  // All twenty mails carry the same order number, yet each needs a name of its own; two under one
  // name would bring the total below 20.
  for (std::string &name : names) ASSERT_TRUE(spool.add(Mail("C-1"), &name, &error)) << error;
  std::atomic<int> claims{0};
  std::vector<std::thread> claimers;
  for (int t = 0; t < 4; ++t) {
    claimers.emplace_back([&] {
      MailSpool own((root_ / "spool").string());  // as another host would
      std::string claim;
      // Four threads try all twenty names, 80 tries in all, and 60 of them must fail. A total
      // above 20 would mean that two workers hold the same mail.
      for (const std::string &name : names) claims += own.claim(name, 1000, &claim) ? 1 : 0;
    });
  }
  for (std::thread &claimer : claimers) claimer.join();
  EXPECT_EQ(claims.load(), 20);
}

TEST_F(SpoolFolder, AClaimerNameReadsBackAndAnotherTextIsRefused) {
  const kovhost::SpoolClaimer &self = kovhost::SpoolClaimer::Self();
  EXPECT_EQ(self.pid(), getpid());
  EXPECT_GT(self.start(), 0);
  EXPECT_FALSE(self.place().empty()) << "no /proc here: every claim would wait out its lease";
  kovhost::SpoolClaimer back;
  ASSERT_TRUE(kovhost::SpoolClaimer::Parse(self.text(), &back)) << self.text();
  EXPECT_EQ(back, self);
  EXPECT_EQ(back.livenessSeenFrom(self), kovhost::SpoolClaimer::Liveness::kAlive);
  // A host name cannot bring a dot, a slash or an "@" into a claim's name.
  const kovhost::SpoolClaimer odd("shop.example/../x@y", "b00t-1", 7, 9);
  EXPECT_EQ(odd.text(), "shop.b00t-1.7.9");
  // One broken rule per text: nothing at all, three fields, five fields, a pid that is no number,
  // a pid of 0, an empty place, and something after the start time.
  for (const char *text : {"", "h.p.7", "h.p.7.9.1", "h.p.x.9", "h.p.0.9", "h..7.9", "h.p.7.9/"}) {
    EXPECT_FALSE(kovhost::SpoolClaimer::Parse(text, &back)) << text;
  }
}

// Each holder of a claim, as this process sees it at the claim's time and
// past the lease: whether the claim is taken back.
TEST_F(SpoolFolder, ADeadHoldersClaimComesBackAtOnceALiveOnesNeverAForeignOneAfterTheLease) {
  const std::string folder = (root_ / "spool").string();
  MailSpool spool(folder);  // this process, taking claims back
  std::string error;
  ASSERT_TRUE(spool.prepare(&error)) << error;
  const kovhost::SpoolClaimer &self = kovhost::SpoolClaimer::Self();
  kovtest::ChildProcess running;
  kovtest::ChildProcess zombie;
  kovtest::ChildProcess reaped;
  // A killed child keeps its pid until its parent waits for it, so asking only whether the pid
  // exists would take it for alive.
  zombie.kill();
  reaped.reap();
  struct Case {
    const char *holder;
    kovhost::SpoolClaimer claimer;
    bool backAtOnce;
    bool backAfterLease;
  };
  // The pid alone does not settle who holds a claim. With the same place but a start time one
  // lower, it is an earlier process whose pid was used again, so it is dead. With another place or
  // none, the pid says nothing here, even though it belongs to a live process, and only the lease
  // decides.
  const Case cases[] = {
      {"this process", self, false, false},
      {"a live process of this machine", running.claimer(), false, false},
      {"a killed process not yet reaped", zombie.claimer(), true, true},
      {"a killed and reaped process", reaped.claimer(), true, true},
      {"this pid's earlier incarnation",
       kovhost::SpoolClaimer(self.host(), self.place(), self.pid(), self.start() - 1), true, true},
      {"a process of another machine",
       kovhost::SpoolClaimer(self.host(), "0123456789abcdef-1", self.pid(), self.start()), false,
       true},
      {"a process whose place is unknown",
       kovhost::SpoolClaimer(self.host(), "", running.claimer().pid(), 1), false, true},
  };
  const int64_t now = 1'000'000;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.holder);
    // This second spool shares the folder but signs its claims as the case's holder, so no other
    // process has to do the claiming.
    MailSpool holder(folder, c.claimer);
    std::string name;
    std::string claim;
    ASSERT_TRUE(holder.add(Mail("E-1"), &name, &error)) << error;
    ASSERT_TRUE(holder.claim(name, now, &claim));
    EXPECT_NE(claim.find(c.claimer.text()), std::string::npos) << claim;
    // The claim is made at 1000000 with a lease of 600. At 1000001 only a holder known to be dead
    // loses it; at 1000600 the lease has run out, the exact second included. A claim taken back in
    // the first call is not counted again in the second.
    EXPECT_EQ(spool.recoverAbandonedClaims(now + 1, 600), c.backAtOnce ? 1 : 0);
    EXPECT_EQ(spool.recoverAbandonedClaims(now + 600, 600),
              !c.backAtOnce && c.backAfterLease ? 1 : 0);
    EXPECT_EQ(spool.waiting(),
              c.backAfterLease ? std::vector<std::string>{name} : std::vector<std::string>{});
    // Whichever way, the mail is there once: waiting, or still claimed.
    EXPECT_TRUE(spool.holdsOrder("E-1"));
    std::string taken;
    if (c.backAfterLease) {
      // Taking the mail back ended the old claim, so it needs a new one before it can be finished.
      // Each case must leave the spool empty, because the next one compares the whole waiting
      // list.
      ASSERT_TRUE(spool.claim(name, now, &taken));
    }
    ASSERT_TRUE(spool.finish(c.backAfterLease ? taken : claim, &error)) << error;
    EXPECT_FALSE(spool.holdsOrder("E-1"));
  }
}

TEST_F(SpoolFolder, AClaimOfTheOlderKindGoesBackAfterTheLeaseByItsFileTime) {
  MailSpool spool((root_ / "spool").string());
  std::string error;
  ASSERT_TRUE(spool.prepare(&error)) << error;
  std::string name;
  ASSERT_TRUE(spool.add(Mail("D-1"), &name, &error)) << error;
  // Moved by hand, the file keeps its bare name, with no claimer or claim time in it. Its age can
  // then come only from the file's own time, which is why this test uses the real clock.
  fs::rename(root_ / "spool" / "new" / name, root_ / "spool" / "claimed" / name);
  const int64_t now = time(nullptr);
  EXPECT_EQ(spool.recoverAbandonedClaims(now, 600), 0);
  EXPECT_TRUE(spool.waiting().empty());
  EXPECT_EQ(spool.recoverAbandonedClaims(now + 601, 600), 1);
  EXPECT_EQ(spool.waiting(), std::vector<std::string>{name});
}

// A mail put back for a later try is never in new/ while a claim on it
// remains: a second worker taking it then would hold it beside the first.
TEST_F(SpoolFolder, AMailPutBackLeavesOneCopyUnderItsNameAndAGivenUpOneMovesWhole) {
  MailSpool spool((root_ / "spool").string());
  std::string error;
  ASSERT_TRUE(spool.prepare(&error)) << error;
  std::string name;
  std::string claim;
  ASSERT_TRUE(spool.add(Mail("F-1"), &name, &error)) << error;
  ASSERT_TRUE(spool.claim(name, 1000, &claim));
  SpooledMail later = Mail("F-1");
  later.attempts = 1;
  later.nextTry = 1030;
  // Release stores the mail it is given, so the new attempts and nextTry reach the file, while the
  // name stays the one add chose.
  ASSERT_TRUE(spool.release(claim, later, &error)) << error;
  EXPECT_TRUE(kovtest::WaitForFiles(root_ / "spool" / "claimed", 1, 0).empty());
  ASSERT_EQ(spool.waiting(), std::vector<std::string>{name});
  SpooledMail back;
  // Reading a waiting mail does not claim it; the claim further down still succeeds.
  ASSERT_TRUE(spool.readWaiting(name, &back, &error)) << error;
  EXPECT_EQ(back.attempts, 1);
  EXPECT_EQ(back.nextTry, 1030);
  ASSERT_TRUE(spool.claim(name, 1030, &claim));
  ASSERT_TRUE(spool.giveUp(claim, &error)) << error;
  EXPECT_TRUE(fs::exists(root_ / "spool" / "failed" / name));
  // A mail in failed/ is kept on disk but no longer counts as held, unlike one that is waiting or
  // claimed.
  EXPECT_FALSE(spool.holdsOrder("F-1"));
}

}  // namespace
