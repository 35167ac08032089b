#include "app/checkout_replayer.h"

#include <httplib.h>

#include <vector>

#include "app/base/ascii.h"
#include "app/base/secure_random.h"

namespace kovhost {
namespace {

// The module's action that takes an order (lowers the stock, writes the
// ledger row, ends the basket), and the header its answer names the order in.
constexpr char kSendOrderAction[] = "SBBuildSendOrderProductList";
constexpr char kOrderNumberHeader[] = "X-KOV-Order-Number";
constexpr char kActionsPath[] = "/kov/actions/";

// The ledger's times are whole seconds, and the basket server's clock may
// run a little behind this one.
constexpr int64_t kClockSlackSeconds = 5;

}  // namespace

bool CheckoutReplayer::answer(const std::string &idAndName, const httplib::Request &request,
                              httplib::Response &response) {
  const size_t slash = idAndName.find('/');
  const std::string id = idAndName.substr(0, slash);
  const std::string name = slash == std::string::npos ? "" : idAndName.substr(slash + 1);
  int64_t since = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = open_.find(id);
    if (found == open_.end()) {
      response.status = 404;
      response.set_content("no such replay", "text/plain");
      return true;
    }
    since = found->second - kClockSlackSeconds;
  }
  if (!EqualsIgnoringAsciiCase(name, kSendOrderAction)) return false;
  const std::string token = request.get_param_value("kovToken");
  LedgerOrder order;
  bool taken = false;
  std::string error;
  if (token.empty() || !ledger_.newestOrderOf(token, since, &order, &taken, &error)) {
    log_.error("checkout replay: the ledger cannot be read: " + error);
  }
  if (!taken || order.state != kOrderTaken || spool_.knowsOrder(order.number)) {
    // Never taken, or its mail is on its way: the page sends nothing.
    response.status = 409;
    response.set_content("nothing to send again", "text/plain");
    return true;
  }
  log_.error("checkout replay: order " + order.number +
             " was taken by a server that stopped before its mail was spooled; sending it now");
  response.status = 200;
  response.set_header(kOrderNumberHeader, order.number);
  response.set_content(order.productList, "text/plain");
  return true;
}

int CheckoutReplayer::replayAbandoned(SiteServer &site, int64_t nowSeconds) {
  std::vector<std::string> problems;
  std::vector<CheckoutJournal::Taken> taken =
      journal_.takeAbandoned(nowSeconds, kLeaseSeconds, &problems);
  for (const std::string &problem : problems) log_.error("checkout replay: " + problem);
  const std::string &actions = site.actionsURL();
  const size_t at = actions.rfind(kActionsPath);
  int replayed = 0;
  for (CheckoutJournal::Taken &entry : taken) {
    if (at == std::string::npos) break;  // no actions listener to answer it
    const std::string id = HexOf(RandomBytes(16));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_[id] = entry.request.receivedAt;
    }
    const std::string url = actions.substr(0, at) + "/kov/replay/" + id + "/";
    const int status = site.replay(entry.request, url);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_.erase(id);
    }
    journal_.close(entry.entry);
    log_.error("checkout replay: served " + entry.request.path +
               " again for a server that stopped while answering it (status " +
               std::to_string(status) + ")");
    ++replayed;
  }
  return replayed;
}

}  // namespace kovhost
