// The demo's thank-you page and the shopper's copy of the order, over HTTP
// against kovhost with mail going to a real SMTP server (Debian's
// aiosmtpd): the page shows the order's lines and totals beside its
// number, what the shopper chose stays text, and the shop's mail and the
// shopper's copy carry the same number under Message-IDs of their own.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "demo_checkout.h"
#include "smtp_sink_process.h"

namespace {

using kovtest::Fields;
using kovtest::FirstMatch;

// The opening tag of the page's order summary.
std::string SummaryTag(const std::string &page) {
  const size_t at = page.find("<section class=\"panel order-summary\"");
  return at == std::string::npos ? "" : page.substr(at, page.find('>', at) + 1 - at);
}

// The mail of `mails` that the envelope sends to `recipient`.
std::string MailTo(const std::vector<std::string> &mails, const std::string &recipient) {
  for (const std::string &mail : mails) {
    if (mail.find("X-Envelope-To: " + recipient + "\r\n") != std::string::npos) return mail;
  }
  return "";
}

class ThankYouPage : public kovtest::DemoCheckout {
 protected:
  ThankYouPage() : smtp(server.root() / "mail") {}

  // The demo as it is, but for its mail server: the test's.
  void SetUp() override {
    ASSERT_TRUE(smtp.ready()) << "the SMTP server did not start";
    std::filesystem::copy(KOV_SOURCE_DIR "/site", server.site(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path send = server.site() / "checkout-send.html";
    std::string page = kovtest::ReadWholeFile(send);
    const std::string demoServer = "mailServer=\"127.0.0.1\"";
    ASSERT_NE(page.find(demoServer), std::string::npos);
    page.replace(page.find(demoServer), demoServer.size(), "mailServer=\"" + smtp.address() + "\"");
    kovtest::WriteWholeFile(send, page);
    ASSERT_TRUE(server.start({"--mail-delivery", "smtp", "--site-domain", "shop.example"}))
        << server.errors();
  }

  static Fields DetailsWithEmail(const std::string &email) {
    Fields details = Details();
    details.push_back({"bEMAIL", email});
    return details;
  }

  kovtest::SmtpSinkProcess smtp;
};

TEST_F(ThankYouPage, ShowsTheOrderAndTheShopperGetsACopyWithTheSameNumber) {
  const std::string token = visit();
  // The ruling is what the shopper chose; a page must show it as text.
  addNotebook(token, "2", "<b>Dotted</b>");
  addProduct(token, "product-mug-stoneware.html", "1");
  std::string reviewed;
  const Fields hidden = review(token, DetailsWithEmail("ada@example.org"), &reviewed);
  const std::string reviewTotal = FirstMatch(reviewed, "id=\"confirm-total\">\\$([0-9.]+)<");
  ASSERT_FALSE(reviewTotal.empty()) << reviewed;

  const kovtest::SendPage sent = send(token, hidden);
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.heading, "Thank you, your order is on its way to us");
  ASSERT_TRUE(std::regex_match(sent.number, std::regex("[0-9]{3}-[0-9]{3,}"))) << sent.number;

  // The order's lines and totals, as the review showed them.
  EXPECT_EQ(SummaryTag(sent.body).find("hidden"), std::string::npos) << SummaryTag(sent.body);
  const std::string summary = sent.body.substr(sent.body.find("class=\"panel order-summary\""));
  EXPECT_EQ(FirstMatch(summary, "id=\"order-total\">\\$([0-9.]+)<"), reviewTotal);
  EXPECT_NE(summary.find("<strong>Linen Notebook A5</strong> <span class=\"kov-options\">"
                         "&lt;b&gt;Dotted&lt;/b&gt;"),
            std::string::npos)
      << summary;
  EXPECT_EQ(sent.body.find("<b>Dotted</b>"), std::string::npos);
  EXPECT_NE(summary.find("<strong>Stoneware Mug</strong>"), std::string::npos);
  EXPECT_NE(sent.body.find("A copy of the order is on its way to you at ada@example.org"),
            std::string::npos);

  // Both mails name the order; the receiving server can tell them apart.
  const std::vector<std::string> mails = smtp.mails(2);
  ASSERT_EQ(mails.size(), 2u);
  const std::string shop = MailTo(mails, "orders@harbour-and-pine.example");
  const std::string copy = MailTo(mails, "ada@example.org");
  ASSERT_FALSE(shop.empty());
  ASSERT_FALSE(copy.empty());
  EXPECT_NE(shop.find("Message-ID: <order-" + sent.number + "@shop.example>\r\n"),
            std::string::npos)
      << shop;
  EXPECT_NE(copy.find("Message-ID: <order-" + sent.number + ".2@shop.example>\r\n"),
            std::string::npos)
      << copy;
  for (const std::string &mail : {shop, copy}) {
    EXPECT_NE(mail.find("   Order Number:  " + sent.number + "\r\n"), std::string::npos) << mail;
    EXPECT_NE(mail.find("Name:  Linen Notebook A5"), std::string::npos);
    EXPECT_NE(mail.find("Total:  $" + reviewTotal + "\r\n"), std::string::npos) << mail;
    EXPECT_EQ(mail.find("4111111111111111"), std::string::npos);
  }
  EXPECT_NE(copy.find("Subject: Your Harbour and Pine order " + sent.number + "\r\n"),
            std::string::npos)
      << copy;
  EXPECT_NE(copy.find("From: shop@harbour-and-pine.example\r\n"), std::string::npos);
  EXPECT_NE(copy.find("Reply-To: help@harbour-and-pine.example\r\n"), std::string::npos);
  EXPECT_NE(copy.find("Thank you for your order. Its number is " + sent.number), std::string::npos);
}

TEST_F(ThankYouPage, NoAddressNoCopyAndAnOrderPostedAgainShowsNoLines) {
  const std::string token = visit();
  addNotebook(token, "1");
  // An address the shop could not mail: the order goes, the copy does not.
  // (Should the review refuse the address itself, the order goes without one.)
  httplib::Result confirm =
      post("checkout-confirm.html", token, DetailsWithEmail("ada<b>@example.org"));
  ASSERT_TRUE(confirm);
  const Fields hidden =
      confirm->status == 200 ? kovtest::HiddenInputs(confirm->body) : review(token, Details());
  const kovtest::SendPage sent = send(token, hidden);
  ASSERT_EQ(sent.status, 200) << sent.body;
  ASSERT_FALSE(sent.number.empty());
  EXPECT_EQ(sent.body.find("A copy of the order"), std::string::npos);
  const std::vector<std::string> mails = smtp.mails(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("X-Envelope-To: orders@harbour-and-pine.example\r\n"), std::string::npos);
  EXPECT_EQ(mails[0].find("X-Envelope-To: ada"), std::string::npos);

  // The same post again: the earlier order is named, with no lines and no mail.
  const kovtest::SendPage again = send(token, hidden);
  EXPECT_EQ(again.heading, "Thank you, your order was already placed") << again.body;
  EXPECT_EQ(again.number, sent.number);
  const std::string tag = SummaryTag(again.body);
  EXPECT_EQ(tag.substr(tag.size() < 8 ? 0 : tag.size() - 8), " hidden>") << tag;
  EXPECT_NE(again.body.find("<tbody></tbody>"), std::string::npos);
  EXPECT_EQ(smtp.mails(2, 2).size(), 1u);
}

}  // namespace
