// The demo shop (site/) on kovhost, walked as a shopper walks it over HTTP:
// a product into the basket, the details posted to the review page, the
// review's hidden inputs posted to the send page. For the tests of what the
// shopper is told about an order and what the shop receives.
#ifndef KOV_TESTS_SERVER_DEMO_CHECKOUT_H
#define KOV_TESTS_SERVER_DEMO_CHECKOUT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "kovhost_process.h"

namespace kovtest {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Shoppers' threads call this at once; libstdc++'s regex reaches shared
// locale state that ThreadSanitizer reports as a race, so one at a time.
inline std::string FirstMatch(const std::string &text, const std::string &pattern) {
  static std::mutex regexLock;
  std::lock_guard<std::mutex> hold(regexLock);
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern)) || match.size() < 2) return "";
  return match[1];
}

inline std::string HtmlUnescape(std::string text) {
  const std::pair<std::string, std::string> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto &entity : entities) {
    for (size_t at = text.find(entity.first); at != std::string::npos;
         at = text.find(entity.first, at + entity.second.size())) {
      text.replace(at, entity.first.size(), entity.second);
    }
  }
  return text;
}

// The hidden inputs of a page, unescaped, in page order.
inline Fields HiddenInputs(const std::string &page) {
  Fields hidden;
  const std::regex input("<input type=\"hidden\" name=\"([^\"]*)\" value=\"([^\"]*)\">");
  for (std::sregex_iterator it(page.begin(), page.end(), input); it != std::sregex_iterator();
       ++it) {
    hidden.push_back({HtmlUnescape((*it)[1]), HtmlUnescape((*it)[2])});
  }
  return hidden;
}

// What the send page tells the shopper.
struct SendPage {
  int status = 0;
  std::string heading;  // the h1's text
  std::string number;   // the order number shown, or empty
  std::string body;
  std::vector<std::string> cookies;  // every Set-Cookie value, in order
};

class DemoCheckout : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(KOV_SOURCE_DIR "/site", server.site(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(server.start()) << server.errors();
  }
  void TearDown() override { EXPECT_EQ(server.stop(), 0) << server.errors(); }

  // Same-origin posts, as the shopper's browser makes them.
  httplib::Result post(const std::string &page, const std::string &token, const Fields &fields) {
    httplib::Client client = server.client();
    client.set_default_headers({{"Origin", server.origin()}});
    return client.Post(("/" + page + "?kovToken=" + token).c_str(), FormBody(fields), kFormType);
  }

  // A new visitor's token, from a product page's links.
  std::string visit() {
    httplib::Result page = server.client().Get("/product-notebook-linen.html");
    EXPECT_TRUE(page && page->status == 200);
    if (!page) return "";
    buyMe_ = FirstMatch(page->body, "<input name=\"(kovBuyMe=[^\"]+)\"");
    EXPECT_FALSE(buyMe_.empty()) << page->body;
    return FirstMatch(page->body, "basket.html\\?kovToken=([0-9A-Za-z]+)");
  }

  // Another product page's buy-me input into the basket.
  void addProduct(const std::string &token, const std::string &page, const std::string &quantity) {
    httplib::Result shown = server.client().Get(("/" + page + "?kovToken=" + token).c_str());
    ASSERT_TRUE(shown && shown->status == 200);
    const std::string input = FirstMatch(shown->body, "<input name=\"(kovBuyMe=[^\"]+)\"");
    ASSERT_FALSE(input.empty()) << shown->body;
    httplib::Result added = post("basket.html", token, {{input, quantity}});
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->status == 200 || added->status == 303) << added->status;
  }

  // The notebook into the basket, with the ruling the shopper chose.
  void addNotebook(const std::string &token, const std::string &quantity,
                   const std::string &ruling = "Dotted") {
    httplib::Result added = post("basket.html", token, {{buyMe_, quantity}, {"ruling", ruling}});
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->status == 200 || added->status == 303) << added->status;
  }

  static Fields Details() {
    return {{"PAYMENTMETHOD", "Credit Card"},
            {"CardType", "VISA"},
            {"CCNUMBER", "4111111111111111"},
            {"EXPMO", "12"},
            {"EXPYE", "2031"},
            {"CCNAME", "Ada Lovelace"},
            {"bNAME", "Ada Lovelace"},
            {"bADDRESS1", "1 Quay"},
            {"bCITY", "Harbour"},
            {"bSTATE", "Maine"},
            {"bZIPCODE", "04101"},
            {"bCOUNTRY", "United States"},
            {"bPHONE", "555 0100"}};
  }

  // The review page for these details; its hidden inputs go on to the send page.
  Fields review(const std::string &token, const Fields &details = Details(),
                std::string *page = nullptr) {
    httplib::Result confirm = post("checkout-confirm.html", token, details);
    EXPECT_TRUE(confirm && confirm->status == 200) << (confirm ? confirm->body : "no answer");
    if (!confirm) return {};
    if (page != nullptr) *page = confirm->body;
    return HiddenInputs(confirm->body);
  }

  SendPage send(const std::string &token, const Fields &hidden) {
    SendPage sent;
    httplib::Result answer = post("checkout-send.html", token, hidden);
    EXPECT_TRUE(answer);
    if (!answer) return sent;
    sent.status = answer->status;
    sent.body = answer->body;
    sent.heading = FirstMatch(answer->body, "<h1>([^<]*)</h1>");
    sent.number = FirstMatch(answer->body, "<strong id=\"order-number\">([^<]*)</strong>");
    for (size_t i = 0; i < answer->get_header_value_count("Set-Cookie"); ++i) {
      sent.cookies.push_back(answer->get_header_value("Set-Cookie", i));
    }
    return sent;
  }

  // Every file kovhost wrote under its data folder (mail and order files)
  // that holds `text`.
  std::vector<std::string> filesHolding(const std::string &text) {
    // Mails reach the outbox through the delivery worker: once the spool
    // is empty they are there (and the spool's own copies are not counted).
    const std::filesystem::path spool = server.data() / "spool";
    for (int wait = 0; wait < 500 && !(kovtest::WaitForFiles(spool / "new", 1, 0).empty() &&
                                       kovtest::WaitForFiles(spool / "claimed", 1, 0).empty());
         ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(server.data())) {
      if (entry.path().string().rfind(spool.string(), 0) == 0) continue;
      if (!entry.is_regular_file() || entry.path().extension() == ".db" ||
          entry.path().string().find("-wal") != std::string::npos) {
        continue;
      }
      if (ReadWholeFile(entry.path()).find(text) != std::string::npos) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }

  KovhostProcess server;
  std::string buyMe_;
};

}  // namespace kovtest

#endif  // KOV_TESTS_SERVER_DEMO_CHECKOUT_H
