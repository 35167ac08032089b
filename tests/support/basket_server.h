// A basket server for checkout tests: the module's actions, run on a test
// host of their own, served over HTTP on an ephemeral loopback port.
//
//   kovtest::ModuleHarness basket;
//   kovtest::BasketServer server(basket);
//   server.url("/kov/actions/")    // the checkout tags' shoppingBasketURL
//
// "GET|POST /kov/actions/<name>?<arguments>" runs the action <name> on the
// harness with the query as page arguments and a url-encoded body as form
// arguments, and answers with the action's output as it stands (the module
// writes the whole HTTP answer). Any other path is a 404. A test can make the
// server answer every request with a text of its own instead.
//
// One connection at a time, one request per connection; the harness is used
// from the server's thread while a request is served, so a test touches it
// only between requests.
#ifndef KOV_TESTS_SUPPORT_BASKET_SERVER_H
#define KOV_TESTS_SUPPORT_BASKET_SERVER_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/module_harness.h"

namespace kovtest {

struct ServedRequest {
  std::string requestLine;  // "POST /kov/actions/... HTTP/1.0"
  std::string body;
  std::string action;  // the decoded path segment after /kov/actions/
  kovhost::NameValueList pageArguments;
  kovhost::NameValueList formArguments;
};

// Percent-decoding of a URL part or form value ("+" stays "+").
std::string PercentDecode(const std::string &text);
// "a=1&b=2" as name/value pairs, both decoded.
kovhost::NameValueList ParseQuery(const std::string &query);

class BasketServer {
 public:
  explicit BasketServer(ModuleHarness &basket);
  ~BasketServer();
  BasketServer(const BasketServer &) = delete;
  BasketServer &operator=(const BasketServer &) = delete;

  std::string url(const std::string &path) const;
  uint16_t port() const { return port_; }

  // Every request served so far, in order.
  std::vector<ServedRequest> requests();
  // With a text, every later request for the action `onlyFor` (for any
  // request when empty) is answered with it, and the harness is not asked;
  // without, the actions answer again.
  void answerWith(std::optional<std::string> answer, const std::string &onlyFor = {});

 private:
  void serve();
  std::string answer(ServedRequest &request);

  ModuleHarness &basket_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<ServedRequest> requests_;
  std::optional<std::string> canned_;
  std::string cannedFor_;
  std::thread thread_;
};

}  // namespace kovtest

#endif  // KOV_TESTS_SUPPORT_BASKET_SERVER_H
