// Orders whose server died between taking them and spooling their mail:
// the checkout journal (delivery/checkout_journal.h) kept the page's
// request, so a host serves that page again, and its order is sent as the
// page would have sent it.
//
// The page runs as it came, but its "&kovHostActions;" points at a replay
// address of this server's actions listener. There the send-order list is
// answered from the ledger: the product list and number of the order the
// page's visitor placed since the page came in, when that order is still
// "taken" and no mail of it is in the spool; the page then makes its mail
// and spools it. Any other answer (the order was never taken, its mail is
// spooled or delivered) makes the page send nothing. Every other action
// runs as usual.
//
// Thread-safe: replays and their actions come on any thread.
#ifndef KOVHOST_APP_CHECKOUT_REPLAYER_H
#define KOVHOST_APP_CHECKOUT_REPLAYER_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "app/delivery/checkout_journal.h"
#include "app/delivery/mail_spool.h"
#include "app/delivery/order_ledger.h"
#include "app/http/server_log.h"
#include "app/site_server.h"

namespace kovhost {

class CheckoutReplayer {
 public:
  // A page entry this old whose writer cannot be seen (another machine)
  // belongs to one that died: a page is answered long before.
  static constexpr int64_t kLeaseSeconds = 600;

  CheckoutReplayer(CheckoutJournal &journal, OrderLedger &ledger, const MailSpool &spool,
                   ServerLog &log)
      : journal_(journal), ledger_(ledger), spool_(spool), log_(log) {}

  // The replay addresses "ID/NAME" (SiteServerParts::replayAction): true
  // when answered here, false for an action the site server runs as usual.
  bool answer(const std::string &idAndName, const httplib::Request &request,
              httplib::Response &response);

  // Takes over the journal's entries of writers that died and serves each
  // page again; how many.
  int replayAbandoned(SiteServer &site, int64_t nowSeconds);

 private:
  CheckoutJournal &journal_;
  OrderLedger &ledger_;
  const MailSpool &spool_;
  ServerLog &log_;
  std::mutex mutex_;                     // guards open_
  std::map<std::string, int64_t> open_;  // replay id → when its page first came
};

}  // namespace kovhost

#endif  // KOVHOST_APP_CHECKOUT_REPLAYER_H
