/*
 * Settles the orders left as taken by asking the spool about each and marking as failed those it
 * does not know.
 */
#include "app/delivery/order_reconciliation.h"

#include <vector>

namespace kovhost {

const char kNothingSpooledReason[] =
    "no mail was spooled for this order (the server stopped before it was written)";

bool ReconcileOrders(const MailSpool &spool, OrderLedger &ledger, int64_t nowSeconds,
                     int64_t graceSeconds, const std::function<void(const std::string &)> &log,
                     Reconciliation *result, std::string *error) {
  *result = Reconciliation();
  std::vector<std::string> taken;
  if (!ledger.takenOrders(nowSeconds - graceSeconds, &taken, error)) return false;
  for (const std::string &number : taken) {
    // A mail in sent/ counts too: it was delivered and only the ledger is behind, so marking it
    // failed would be wrong.
    if (spool.knowsOrder(number)) {
      ++result->waiting;
      continue;
    }
    std::string markError;
    if (ledger.markFailed(number, kNothingSpooledReason, &markError)) {
      ++result->marked;
      log("order " + number + ": " + kNothingSpooledReason + "; marked delivery failed");
    } else {
      // The order stays taken and is in neither count; the remaining orders are still handled, and
      // the function returns true.
      log("order " + number +
          " has no spooled mail, and the ledger could not be marked: " + markError);
    }
  }
  return true;
}

}  // namespace kovhost
