// The demo shop on kovhost, killed between an order's ledger row and its
// mail: what such a crash leaves (the order taken by the send-order list,
// the send page's post in the checkout journal under a writer that died)
// is found at the next start, the page served again, and the order's mail
// sent once, with the order's number and Message-ID; a post whose order was
// never taken sends nothing and keeps the basket.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/delivery/checkout_journal.h"
#include "child_process.h"
#include "demo_checkout.h"

namespace {

using kovtest::DemoCheckout;
using kovtest::Fields;

class ReplayCheckout : public DemoCheckout {
 protected:
  // The send page's post as the journal keeps it, left by a writer that died.
  void journalPost(const std::string &token, const Fields &hidden) {
    std::string key = kovtest::ReadWholeFile(server.data() / "cipher-key");
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    kovtest::ChildProcess writer;
    kovhost::CheckoutJournal journal((server.data() / "spool").string(), key, writer.claimer());
    kovhost::JournaledRequest post;
    post.method = "POST";
    post.target = "/checkout-send.html?kovToken=" + token;
    post.path = "/checkout-send.html";
    post.version = "HTTP/1.1";
    post.remoteAddress = "127.0.0.1";
    post.receivedAt = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count() -
                      1;
    post.headers = {
        {"Host", server.host()}, {"Origin", server.origin()}, {"Content-Type", kovtest::kFormType}};
    post.form = hidden;
    std::string entry;
    std::string error;
    ASSERT_TRUE(journal.prepare(&error)) << error;
    ASSERT_TRUE(journal.open(post, post.receivedAt, &entry, &error)) << error;
  }
  // The send-order list the send page asks for: the order is taken.
  std::string takeOrder(const std::string &token) {
    httplib::Result taken = server.client().Post(
        ("/kov/actions/SBBuildSendOrderProductList?doInventory=yes&kovToken=" + token).c_str(),
        kovtest::FormBody({{"template", "&kovDBFieldProductID;\r\n"}}), kovtest::kFormType);
    EXPECT_TRUE(taken && taken->status == 200) << (taken ? taken->body : "no answer");
    return taken ? taken->get_header_value("X-KOV-Order-Number") : "";
  }
  // Started again, and given the time to serve the journal's pages: the
  // server says so in its log, or leaves the journal empty.
  void restart() {
    EXPECT_EQ(server.stop(), 0) << server.errors();
    ASSERT_TRUE(server.start()) << server.errors();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!kovtest::WaitForFiles(server.data() / "spool" / "pages", 1, 0).empty() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
};

TEST_F(ReplayCheckout, AnOrderTakenBeforeTheServerDiedIsMailedOnceAtTheNextStart) {
  const std::string token = visit();
  addNotebook(token, "2");
  const Fields hidden = review(token);
  ASSERT_FALSE(hidden.empty());
  journalPost(token, hidden);
  const std::string number = takeOrder(token);
  ASSERT_FALSE(number.empty());
  EXPECT_TRUE(filesHolding("Order Number:").empty());

  restart();
  // The mail and the order file of the send page, headed by the number.
  const std::vector<std::string> files = filesHolding("   Order Number:  " + number + "\r\n");
  ASSERT_EQ(files.size(), 2u) << server.errors();
  bool messageId = false;
  for (const std::string &file : files) {
    messageId |= kovtest::ReadWholeFile(file).find("Message-ID: <order-" + number + "@") !=
                 std::string::npos;
  }
  EXPECT_TRUE(messageId);
  EXPECT_NE(kovtest::ReadWholeFile(files[0]).find("Ada Lovelace"), std::string::npos);
  EXPECT_NE(server.errors().find("order " + number + " was taken by a server that stopped"),
            std::string::npos)
      << server.errors();

  restart();  // the entry is done with: nothing more goes out
  EXPECT_EQ(filesHolding("Order Number:").size(), 2u);
}

TEST_F(ReplayCheckout, APostWhoseOrderWasNeverTakenSendsNothingAndKeepsTheBasket) {
  const std::string token = visit();
  addNotebook(token, "1");
  const Fields hidden = review(token);
  ASSERT_FALSE(hidden.empty());
  journalPost(token, hidden);

  restart();
  EXPECT_TRUE(filesHolding("Order Number:").empty()) << server.errors();
  EXPECT_NE(server.errors().find("checkout replay: served /checkout-send.html again"),
            std::string::npos)
      << server.errors();
  // The basket is there to be ordered as the shopper likes.
  const kovtest::SendPage sent = send(token, review(token));
  EXPECT_EQ(sent.heading, "Thank you, your order is on its way to us") << sent.body;
}

}  // namespace
